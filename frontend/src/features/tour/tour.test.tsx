import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commandRegistry } from '../../core/registries/registries';
import { setTourPending } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { followPendingTour, installTour, TOUR_START_DELAY_MS } from './index';
import { TourOverlay } from './TourOverlay';
import { CARD_HEIGHT, desktopSteps, placeCard } from './tourSteps';
import { useTourStore } from './tourStore';

const initialApp = useAppStore.getState();
installTour();

function anchor(name: string) {
  const el = document.createElement('button');
  el.dataset.tour = name;
  document.body.append(el);
  return el;
}

let host: HTMLDivElement;
let root: ReturnType<typeof createRoot>;
beforeEach(() => {
  useAppStore.setState(initialApp, true);
  useTourStore.getState().skip();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<TourOverlay />));
});
afterEach(() => {
  act(() => root.unmount());
  document.body.replaceChildren();
  vi.useRealTimers();
});

const title = () => document.querySelector('.kova-tour-title')?.textContent;
const buttons = () => [...document.querySelectorAll('.kova-tour-card button')].map((b) => b.textContent);

describe('placeCard', () => {
  it('goes below the anchor when it fits, and above, at least 16 px from the top, when not', () => {
    expect(placeCard({ top: 100, left: 500, width: 40, height: 40 }, { width: 1200, height: 800 })).toEqual({
      top: 160,
      left: 340,
    });
    const short = placeCard({ top: 120, left: 0, width: 40, height: 40 }, { width: 1200, height: 300 });
    expect(short).toEqual({ top: 16, left: 16 });
    expect(placeCard({ top: 500, left: 1180, width: 20, height: 20 }, { width: 1200, height: 600 }).top).toBe(
      500 - 6 - CARD_HEIGHT - 14,
    );
  });
});

describe('the tour', () => {
  it('startTour {step: 3} opens the fourth card and closes the dialogs', async () => {
    anchor('activity-kova.zeph.view');
    useAppStore.getState().setSettingsOpen(true);
    let reply: unknown;
    await act(async () => {
      reply = await commandRegistry.execute('kova.core.startTour', { step: 3 });
    });
    expect(reply).toEqual({ started: true, step: 3 });
    expect(useAppStore.getState().settingsOpen).toBe(false);
    expect(title()).toBe('Your library');
  });

  it('skips a step whose anchor is missing: without the assistant, "Your library" leads to "Tabs & quick open"', () => {
    anchor('activity-kova.zeph.view');
    anchor('tabs');
    act(() => useTourStore.getState().start(3));
    act(() => (document.querySelector('.kova-btn-primary') as HTMLButtonElement).click());
    expect(title()).toBe('Tabs & quick open');
  });

  it('Escape ends the tour before any other key handler sees it', () => {
    const later = vi.fn();
    window.addEventListener('keydown', later);
    act(() => useTourStore.getState().start(0));
    expect(buttons()).toEqual(['Skip', 'Start tour']);
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    window.removeEventListener('keydown', later);
    expect(useTourStore.getState().active).toBe(false);
    expect(later).not.toHaveBeenCalled();
  });

  it('the last card has no Skip and its button ends the tour', () => {
    anchor('content');
    const last = desktopSteps().length - 1;
    act(() => useTourStore.getState().start(last));
    expect(buttons()).toEqual(['Start using Kova']);
    act(() => (document.querySelector('.kova-btn-primary') as HTMLButtonElement).click());
    expect(useTourStore.getState().active).toBe(false);
  });

  it('a pending tour starts 900 ms after the library onboarding closes', () => {
    vi.useFakeTimers();
    const stop = followPendingTour();
    useAppStore.getState().setShowZephOnboarding(true);
    setTourPending(true);
    vi.advanceTimersByTime(TOUR_START_DELAY_MS * 3);
    expect(useTourStore.getState().active).toBe(false);
    useAppStore.getState().setShowZephOnboarding(false);
    vi.advanceTimersByTime(TOUR_START_DELAY_MS - 1);
    expect(useTourStore.getState().active).toBe(false);
    vi.advanceTimersByTime(1);
    expect(useTourStore.getState()).toMatchObject({ active: true, step: 0, pending: false });
    stop();
    setTourPending(false);
  });
});
