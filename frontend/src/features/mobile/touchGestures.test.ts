import { beforeEach, describe, expect, it } from 'vitest';
import { useAppStore, useMobileUiStore } from '../../core/store/appStore';
import { applyGesture, TouchGestureRecognizer, type Gesture } from './touchGestures';

type Step = ['start' | 'move', [number, number][]];

function play(steps: Step[], width = 400): Gesture[] {
  const r = new TouchGestureRecognizer();
  const made: Gesture[] = [];
  for (const [kind, touches] of steps) {
    const pts = touches.map(([x, y]) => ({ x, y }));
    if (kind === 'start') r.start(pts, width);
    else {
      const g = r.move(pts);
      if (g) made.push(g);
    }
  }
  return made;
}

describe('the gestures made by a touch', () => {
  it.each<[string, Step[], Gesture[]]>([
    [
      'a swipe in from the left edge',
      [
        ['start', [[10, 300]]],
        ['move', [[40, 300]]],
        ['move', [[75, 310]]],
      ],
      ['open-files'],
    ],
    [
      'once per touch',
      [
        ['start', [[10, 300]]],
        ['move', [[80, 300]]],
        ['move', [[200, 300]]],
      ],
      ['open-files'],
    ],
    [
      'from the right edge',
      [
        ['start', [[390, 300]]],
        ['move', [[320, 300]]],
      ],
      ['open-drawer'],
    ],
    [
      'not from the middle',
      [
        ['start', [[200, 300]]],
        ['move', [[300, 300]]],
      ],
      [],
    ],
    [
      'too short',
      [
        ['start', [[10, 300]]],
        ['move', [[65, 300]]],
      ],
      [],
    ],
    [
      'too steep',
      [
        ['start', [[10, 300]]],
        ['move', [[40, 390]]],
        ['move', [[90, 390]]],
      ],
      [],
    ],
    [
      'a pinch, step by step from the spread before',
      [
        [
          'start',
          [
            [100, 100],
            [200, 100],
          ],
        ],
        [
          'move',
          [
            [100, 100],
            [216, 100],
          ],
        ],
        [
          'move',
          [
            [100, 100],
            [240, 100],
          ],
        ],
        [
          'move',
          [
            [100, 100],
            [250, 100],
          ],
        ],
        [
          'move',
          [
            [100, 100],
            [200, 100],
          ],
        ],
      ],
      ['font-up', 'font-up', 'font-down'],
    ],
  ])('%s', (_, steps, gestures) => expect(play(steps)).toEqual(gestures));
});

describe('what a gesture does', () => {
  beforeEach(() => {
    useAppStore.setState({ tabs: [], activeTabId: null, sidebarVisible: false, fontSize: 16, docEditMode: false });
    useMobileUiStore.setState({ mobilePage: null, sheet: null, rightDrawer: true });
  });

  it('opens the files side bar over a document and closes the drawer', () => {
    const id = useAppStore.getState().addTab('/n/a.md', '# A');
    useAppStore.getState().setActiveTab(id);
    applyGesture('open-files');
    expect([useAppStore.getState().sidebarVisible, useAppStore.getState().activityView]).toEqual([true, 'explorer']);
    expect(useMobileUiStore.getState().rightDrawer).toBe(false);
  });

  it('leaves the side bar alone without a document or with a sheet open', () => {
    applyGesture('open-files');
    expect(useAppStore.getState().sidebarVisible).toBe(false);
    const id = useAppStore.getState().addTab('/n/a.md', '# A');
    useAppStore.getState().setActiveTab(id);
    useMobileUiStore.setState({ sheet: 'more' });
    applyGesture('open-files');
    expect(useAppStore.getState().sidebarVisible).toBe(false);
  });

  it('steps the font size within 12 to 28', () => {
    useAppStore.setState({ fontSize: 27 });
    applyGesture('font-up');
    expect(useAppStore.getState().fontSize).toBe(28);
    useAppStore.setState({ fontSize: 13 });
    applyGesture('font-down');
    expect(useAppStore.getState().fontSize).toBe(12);
  });

  it('the right edge hides the side bar and opens the drawer', () => {
    useAppStore.setState({ sidebarVisible: true });
    useMobileUiStore.setState({ rightDrawer: false });
    applyGesture('open-drawer');
    expect([useAppStore.getState().sidebarVisible, useMobileUiStore.getState().rightDrawer]).toEqual([false, true]);
  });
});
