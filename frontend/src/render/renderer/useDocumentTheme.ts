import { useEffect } from 'react';
import { useAppStore } from '../../core/store/appStore';

export const documentThemes = [
  'kami-parchment',
  'magazine-poster',
  'eng-runbook',
  'data-report',
  'web-proto-editorial',
  'animal-crossing-cozy',
  'book',
] as const;

/** Puts "theme-<name>" on the page body for a known document theme, and nothing else that begins with "theme-". */
export function applyDocumentThemeClass(body: HTMLElement, theme: string | null): void {
  for (const cls of Array.from(body.classList)) if (cls.startsWith('theme-')) body.classList.remove(cls);
  if (theme !== null && (documentThemes as readonly string[]).includes(theme)) body.classList.add(`theme-${theme}`);
}

export function useDocumentThemeClass(): void {
  const theme = useAppStore((s) => s.documentTheme);
  useEffect(() => applyDocumentThemeClass(document.body, theme), [theme]);
}

/** The name the frame knows the theme hook by. */
export const useDocumentTheme = useDocumentThemeClass;
