// The entry script's order: install the features, render the application while the window is
// sized and placed (asked for before these modules were evaluated), reveal the window once it is
// placed and the first frame is drawn, put the document styles on, log the boot timing, then keep the window size for
// the next start. The font faces the first screen does not use load a while after the plugins
// have started behind it.

import { StrictMode, useLayoutEffect } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { AppShell } from '../frame/AppShell';
import { installFeatures } from './features';
import { isMobile } from '../core/store/appStore';
import { markWindowPainted, revealAfter, revealWindow, scheduleRevealWindow } from '../core/host/revealWindow';
import { TabErrorBoundary } from '../frame/TabErrorBoundary';
import { watchWindowSize } from '../core/host/windowControl';
import { markWindowAttention } from '../core/host/windowAttention';
import { configReady, windowPlaced } from './earlyCalls';
import { WindowResizeHandles } from '../frame/WindowResizeHandles';
import { launchDocumentPath, readLaunchDocument } from '../core/documents/launchDocument';
import { startUpSettled } from '../frame/commands/bootstrap';
import {
  loadDocumentStylesAndFaces,
  loadPipelineStepsFor,
  preloadFontFaces,
  preloadPipelineSteps,
  waitBeforeRendering,
} from '../render';
import { installRenderWorkers } from './renderWorkers';

/**
 * How long after the start-up work has settled the faces no text uses yet start loading. Each
 * face's arrival restyles and repaints the whole window; loaded as soon as the plugins were up,
 * they drew the finished first screen again several times, 300-400 ms after it showed.
 */
const OTHER_FACES_PAUSE_MS = 1500;

const afterTwoFrames = (run: () => void) => requestAnimationFrame(() => requestAnimationFrame(run));

/**
 * A hidden web view runs no animation frames, so there the committed first render is the earliest
 * point at which the page is drawn. Asking from the commit, before the effects start the plugins
 * and send their own calls, puts the window's show ahead of them in the shell's queue.
 */
function RevealWhenCommitted() {
  useLayoutEffect(() => {
    if (document.visibilityState === 'hidden') void revealWindow();
  }, []);
  return null;
}

export async function boot(rootElement: HTMLElement): Promise<void> {
  installFeatures();
  installRenderWorkers();
  waitBeforeRendering(loadDocumentStylesAndFaces);
  void preloadPipelineSteps(launchDocumentPath());
  // The typesetter and the grammars, asked for beside the core as soon as the launch text is read.
  void readLaunchDocument()
    .then((launch) => launch?.text)
    .then((text) => (text === undefined ? undefined : loadPipelineStepsFor(text)))
    .catch(() => {});
  preloadFontFaces(startUpSettled().then(() => new Promise((resolve) => setTimeout(resolve, OTHER_FACES_PAUSE_MS))));
  document.documentElement.dataset.platform = isMobile ? 'mobile' : 'desktop';
  markWindowAttention();
  const scriptMain = performance.now();
  document.addEventListener('visibilitychange', function markVisible() {
    if (document.visibilityState !== 'visible') return;
    performance.mark('kova:window-visible');
    document.removeEventListener('visibilitychange', markVisible);
  });
  // The frame renders while the window is still being sized and placed; it is shown after both.
  revealAfter(windowPlaced);
  let placed = Number.NaN;
  void windowPlaced.then(() => {
    placed = performance.now();
    performance.mark('kova:window-placed');
  });
  await configReady;
  const restored = performance.now();
  performance.mark('kova:boot-restored');

  const root = createRoot(rootElement);
  flushSync(() =>
    root.render(
      <StrictMode>
        <TabErrorBoundary>
          <AppShell />
        </TabErrorBoundary>
        <WindowResizeHandles />
        <RevealWhenCommitted />
      </StrictMode>,
    ),
  );
  const rendered = performance.now();
  performance.mark('kova:boot-rendered');

  scheduleRevealWindow();
  // Behind the window's show, unless a launch document's warm-up asked for them already.
  void loadDocumentStylesAndFaces();

  afterTwoFrames(() => {
    const painted = performance.now();
    markWindowPainted();
    performance.mark('kova:boot-first-paint');
    const ms = (n: number) => Math.round(n);
    console.error(
      `[boot] script-main=${ms(scriptMain)}ms restore=+${ms(placed - scriptMain)}ms ` +
        `render-call=+${ms(rendered - restored)}ms first-paint=+${ms(painted - rendered)}ms total=${ms(painted)}ms`,
    );
  });
  void watchWindowSize();
}
