// The layout under 768 pixels of window width: navigation, sheets, pages and
// the document controls. Its code loads the first time the window is narrow.

import { createElement, lazy, Suspense } from 'react';
import { provideSeamViews, type MobileFrameParts } from '../../core/seams';
import { useNarrowLayout } from './narrowLayout';

const LoadedLayout = lazy(() => import('./MobileLayout').then((m) => ({ default: m.MobileLayout })));

function NarrowOnly({ frame }: { frame: MobileFrameParts }) {
  const narrow = useNarrowLayout();
  return narrow ? createElement(Suspense, { fallback: null }, createElement(LoadedLayout, { frame })) : null;
}

export function installMobile(): void {
  provideSeamViews({ MobileLayout: NarrowOnly });
}
