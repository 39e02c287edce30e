import { describe, expect, it } from 'vitest';
import { useAppStore } from '../core/store/appStore';
import {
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
