// The narrow layout as the frame mounts it: nothing in a wide window, the
// loaded layout once the window is narrow.

import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MobileLayout, type MobileFrameParts } from '../../core/seams';
import { stubWindowWidth } from '../../test/pageStubs';
import { installMobile } from './index';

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
    expect(await screen.findByTestId('mobile-pill', {}, { timeout: 10_000 })).toBeTruthy();
  });
});
