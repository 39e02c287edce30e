import { cleanup, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { provideSeams, type UpdateStatus } from '../core/seams';
import { useAppStore } from '../core/store/appStore';
import {
  AboutButton,
  activityEntries,
  clickActivity,
  draggedSize,
  PANEL_MAX,
  PANEL_MIN,
  SECONDARY_MAX,
  SECONDARY_MIN,
} from './bars';

describe('activity bar', () => {
  it('orders plugin views around the core entries by their order', () => {
    const ids = activityEntries([
      { id: 'explorer', title: 'Explorer', order: 20 },
      { id: 'late', title: 'Late' },
      { id: 'early', title: 'Early', order: 10 },
      { id: 'tie', title: 'Tie', order: 20 },
    ]).map((e) => e.id);
    expect(ids).toEqual(['early', 'explorer', 'tie', 'bookmarks', 'late']);
  });

  it('hides the side bar on a click on the shown view and shows it again on the next', () => {
    useAppStore.setState({ activityView: 'explorer', sidebarVisible: true });
    clickActivity('explorer');
    expect(useAppStore.getState().sidebarVisible).toBe(false);
    clickActivity('explorer');
    expect(useAppStore.getState().sidebarVisible).toBe(true);
    clickActivity('bookmarks');
    expect(useAppStore.getState()).toMatchObject({ activityView: 'bookmarks', sidebarVisible: true });
  });
});

describe('resizing the secondary side bar and the panel', () => {
  it.each([
    [256, 500, SECONDARY_MIN, SECONDARY_MAX, 600],
    [256, -1000, SECONDARY_MIN, SECONDARY_MAX, 180],
    [192, 100, PANEL_MIN, PANEL_MAX, 292],
    [192, -500, PANEL_MIN, PANEL_MAX, 80],
  ])('from %d moved %d gives a size within the limits', (start, travel, min, max, size) => {
    expect(draggedSize(start, travel, min, max)).toBe(size);
  });
});

describe('about button', () => {
  it.each<[UpdateStatus, string, boolean]>([
    [{ kind: 'idle' }, 'About Kova MD', false],
    [{ kind: 'available', version: '1.5.0' }, 'About Kova MD — version 1.5.0 is available', true],
    [{ kind: 'installed', version: '1.5.0' }, 'About Kova MD — version 1.5.0 installed, restart to use it', true],
    [{ kind: 'downloading', version: '1.5.0', pct: 40 }, 'About Kova MD', false],
  ])('with the update service at %j says %j', (status, title, dot) => {
    provideSeams({ updateStatus: { get: () => status, subscribe: () => () => {}, reset: () => {} } });
    const { container } = render(<AboutButton />);
    const button = container.querySelector('button')!;
    expect([button.title, button.querySelector('.kova-about-dot') !== null]).toEqual([title, dot]);
    cleanup();
  });
});
