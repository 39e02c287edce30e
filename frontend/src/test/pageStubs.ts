// Stand-ins for what contributed pieces get from the page: a fixed mount
// context with plain theme colours, and a window of a chosen width class.

import { vi } from 'vitest';
import type { MountContext } from '../core/registries/registries';

export const testMountContext: MountContext = {
  theme: {
    mode: 'light',
    fontSize: 16,
    uiFontSize: 16,
    textColor: '#111',
    bgColor: '#fff',
    sidebarBg: '#eee',
    borderColor: '#ccc',
    linkColor: '#63e',
    hoverBg: '#ddd',
    cssVar: () => '',
  },
  onThemeChange: () => ({ dispose() {} }),
};

/** Answers width media queries as a narrow (under 768 pixels) or a wide window would; undo with vi.unstubAllGlobals. */
export function stubWindowWidth(narrow: boolean): void {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: narrow === query.includes('max-width'),
    media: query,
    addEventListener() {},
    removeEventListener() {},
  }));
}
