// The seams that are views: the frame mounts these components, and the part
// that draws one provides it with `provideSeamViews` before the first render.
// A view nobody provided draws nothing.

import { createElement, type ComponentType } from 'react';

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
export const TourOverlay = seamView('TourOverlay');
