// The guided tour and the welcome document: the tour's overlay and command,
// its start after a first run (once the library onboarding has closed), and
// the welcome text, loaded on first use.

import { commandRegistry } from '../../core/registries/registries';
import { isTourPending, onTourPending, provideSeams, provideSeamViews } from '../../core/seams';
import { isMobile, useAppStore, useMobileUiStore } from '../../core/store/appStore';
import { TourSlot } from './TourSlot';
import { useTourStore } from './tourStore';

export const TOUR_START_DELAY_MS = 900;

function startTourCommand() {
  return commandRegistry.register({
    id: 'kova.core.startTour',
    title: 'Help: Take the Tour',
    access: 'read',
    params: '{step?}',
    run(args) {
      const given = (args as { step?: unknown } | undefined)?.step;
      const step = typeof given === 'number' && Number.isInteger(given) && given >= 0 ? given : 0;
      useAppStore.getState().setSettingsOpen(false);
      useAppStore.getState().setAboutOpen(false);
      useTourStore.getState().start(step);
      return { started: true, step };
    },
  });
}

/** On a phone the tour's cards point at the bare navigation: whatever covers it closes. */
function clearMobileScreen(): void {
  const mobile = useMobileUiStore.getState();
  mobile.closeSheet();
  mobile.setQuickSwitcher(null);
  useAppStore.getState().setSettingsOpen(false);
  useAppStore.getState().setAboutOpen(false);
  if (useAppStore.getState().tabs.length > 0 && mobile.mobilePage !== 'welcome') mobile.setMobilePage('welcome');
}

/** Starts a pending tour 900 ms after it became pending, waiting while the library onboarding shows. */
export function followPendingTour(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const arm = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    const tour = useTourStore.getState();
    if (!tour.pending || tour.active || useAppStore.getState().showZephOnboarding) return;
    timer = setTimeout(() => {
      timer = null;
      if (useTourStore.getState().pending && !useAppStore.getState().showZephOnboarding)
        useTourStore.getState().start(0);
    }, TOUR_START_DELAY_MS);
  };
  const stopTour = useTourStore.subscribe((s, prev) => {
    if (s.pending !== prev.pending) arm();
    if (s.active && !prev.active && isMobile) clearMobileScreen();
    const state = s.active ? 'active' : s.pending ? 'pending' : '';
    if (state) document.documentElement.dataset.tourState = state;
    else delete document.documentElement.dataset.tourState;
  });
  const stopApp = useAppStore.subscribe((s, prev) => {
    if (s.showZephOnboarding !== prev.showZephOnboarding) arm();
  });
  return () => {
    if (timer) clearTimeout(timer);
    stopTour();
    stopApp();
  };
}

export function installTour(): void {
  provideSeamViews({ TourOverlay: TourSlot });
  provideSeams({ loadWelcomeDocument: () => import('./welcomeDocument').then((m) => m.WELCOME_DOCUMENT) });
  startTourCommand();
  followPendingTour();
  onTourPending(() => useTourStore.getState().setPending(isTourPending()));
}

export { useTourStore };
