// The seams that are views: the frame mounts these components, and the part
// that draws one provides it with `provideSeamViews` before the first render.
// A view nobody provided draws nothing.

import { createElement, type ComponentType } from 'react';
import type { Section } from '../registries/registries';

/** What the frame lends the narrow layout, which may not import the frame itself. */
export interface MobileFrameParts {
  openFile(path: string): Promise<void>;
  HomePage: ComponentType<{ openFile(path: string): Promise<void> }>;
  OutlinePanel: ComponentType;
  SectionView: ComponentType<{ section: Section }>;
  scoreQuery(query: string, title: string): number;
  readingStats(text: string): { words: number; tokens: number; minutes: number };
  formatTokenCount(tokens: number): string;
}

export interface SeamViews {
  SourceEditor: ComponentType;
  CanvasView: ComponentType<{ tabId: string; active: boolean }>;
  ZephOnboarding: ComponentType<{ onDone(folder: string | null): void }>;
  UnlockPrompt: ComponentType<{ tabId: string }>;
  PasswordPrompt: ComponentType;
  SettingsDialog: ComponentType;
  AboutDialog: ComponentType;
  CommandPalette: ComponentType;
  StatusBar: ComponentType;
  CloudAccountPage: ComponentType;
  MobileLayout: ComponentType<{ frame: MobileFrameParts }>;
  /** Above the active document: who wrote a cloud document, and its actions. */
  CloudDocByline: ComponentType;
  /** Inside the document's scroll container: keeps the reading position of cloud documents. */
  CloudScrollKeeper: ComponentType;
  TourOverlay: ComponentType;
}

const nothing = () => null;

const views: SeamViews = {
  SourceEditor: nothing,
  CanvasView: nothing,
  ZephOnboarding: nothing,
  UnlockPrompt: nothing,
  PasswordPrompt: nothing,
  SettingsDialog: nothing,
  AboutDialog: nothing,
  CommandPalette: nothing,
  StatusBar: nothing,
  CloudAccountPage: nothing,
  MobileLayout: nothing,
  CloudDocByline: nothing,
  CloudScrollKeeper: nothing,
  TourOverlay: nothing,
};

export function provideSeamViews(part: Partial<SeamViews>): void {
  Object.assign(views, part);
}

// Each wrapper looks the view up when it renders, so the frame can import it
// before the part that provides it has loaded.
function seamView<K extends keyof SeamViews>(key: K): SeamViews[K] {
  const wrapper = (props: object) => createElement(views[key] as ComponentType<object>, props);
  wrapper.displayName = key;
  return wrapper as unknown as SeamViews[K];
}

export const SourceEditor = seamView('SourceEditor');
export const CanvasView = seamView('CanvasView');
export const ZephOnboarding = seamView('ZephOnboarding');
export const UnlockPrompt = seamView('UnlockPrompt');
export const PasswordPrompt = seamView('PasswordPrompt');
export const SettingsDialog = seamView('SettingsDialog');
export const AboutDialog = seamView('AboutDialog');
export const CommandPalette = seamView('CommandPalette');
export const StatusBar = seamView('StatusBar');
export const CloudAccountPage = seamView('CloudAccountPage');
export const MobileLayout = seamView('MobileLayout');
export const CloudDocByline = seamView('CloudDocByline');
export const CloudScrollKeeper = seamView('CloudScrollKeeper');
export const TourOverlay = seamView('TourOverlay');
