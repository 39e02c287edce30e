// A plugin context for the library's tests: the real registries, with a
// workspace and settings that live in memory and record what they were asked.

import { vi } from 'vitest';
import { createPluginContext } from '../../core/plugins/pluginHost';
import type { MountContext, ThemeTokens } from '../../core/registries/registries';

export const testTheme: ThemeTokens = {
  mode: 'light',
  fontSize: 16,
  uiFontSize: 14,
  textColor: '#222',
  bgColor: '#fff',
  sidebarBg: '#f4f4f4',
  borderColor: '#ccc',
  linkColor: '#36c',
  hoverBg: '#eee',
  cssVar: () => '',
};

export const testHost: MountContext = { theme: testTheme, onThemeChange: () => ({ dispose() {} }) };

export function testContext(options: { active?: string | null; picked?: string | null } = {}) {
  const base = createPluginContext('kova.zeph');
  let active = options.active ?? null;
  const activeListeners = new Set<(path: string | null) => void>();
  const settings = new Map<string, unknown>();
  const workspace = {
    ...base.workspace,
    openFile: vi.fn(async (_path: string) => {}),
    pickFolder: vi.fn(async (_title: string) => options.picked ?? null),
    pathMoved: vi.fn((_from: string, _to: string) => {}),
    openHtmlTab: vi.fn((_title: string, _path: string) => 'tab-web'),
    activeDocument: () => active,
    onDidChangeActiveDocument(listener: (path: string | null) => void) {
      activeListeners.add(listener);
      return { dispose: () => activeListeners.delete(listener) };
    },
  };
  const context = {
    ...base,
    workspace,
    settings: {
      ...base.settings,
      get: async <T>(key: string, fallback: T): Promise<T> => (settings.has(key) ? (settings.get(key) as T) : fallback),
      set: async (key: string, value: unknown) => void settings.set(key, value),
    },
    menus: { ...base.menus, open: vi.fn() },
  };
  return {
    context: context as unknown as typeof base,
    workspace,
    settings,
    menusOpen: context.menus.open,
    setActive(path: string | null) {
      active = path;
      for (const listener of [...activeListeners]) listener(path);
    },
  };
}
