// The narrow layout as the frame mounts it: nothing in a wide window, the
// loaded layout once the window is narrow.

import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MobileLayout, type MobileFrameParts } from '../../core/seams';
import { stubWindowWidth } from '../../test/pageStubs';
import { installMobile } from './index';
import { isNarrowLayout } from './narrowLayout';

const frame = {
  openFile: async () => {},
  HomePage: () => null,
  OutlinePanel: () => null,
  SectionView: () => null,
  scoreQuery: () => 1,
  readingStats: () => ({ words: 0, tokens: 0, minutes: 0 }),
  formatTokenCount: String,
} satisfies MobileFrameParts;

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('installMobile', () => {
  it('draws nothing in a wide window', () => {
    stubWindowWidth(false);
    installMobile();
    const { container } = render(<MobileLayout frame={frame} />);
    expect(container.innerHTML).toBe('');
  });

  it('loads and draws the narrow layout in a narrow window', async () => {
    stubWindowWidth(true);
    installMobile();
    render(<MobileLayout frame={frame} />);
    expect(await screen.findByTestId('mobile-pill')).toBeTruthy();
  });

  it('draws nothing in a window not shown yet (0 pixels wide), and the narrow layout once it is sized narrow', async () => {
    stubWindowWidth(true);
    vi.stubGlobal('innerWidth', 0);
    installMobile();
    render(<MobileLayout frame={frame} />);
    expect(isNarrowLayout()).toBe(false);
    vi.stubGlobal('innerWidth', 600);
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(await screen.findByTestId('mobile-pill')).toBeTruthy();
  });
});
