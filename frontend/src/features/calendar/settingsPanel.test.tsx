// The calendar's settings page: the heatmap switch shows the stored value and writes a change.

import { describe, expect, it, vi } from 'vitest';
import { mountHeatmapSwitch } from './settingsPanel';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('heatmap switch', () => {
  it('starts on, shows the stored value, and writes each change', async () => {
    const element = document.createElement('div');
    const write = vi.fn(async () => {});
    let resolveRead: (on: boolean) => void = () => {};
    const unmount = mountHeatmapSwitch(element, { read: () => new Promise((r) => (resolveRead = r)), write });
    const toggle = element.querySelector<HTMLButtonElement>('[role="switch"][aria-label="Heatmap"]')!;
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(element.textContent).toContain('Tint calendar days by the documents started that day');
    resolveRead(false);
    await flush();
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    toggle.click();
    expect(toggle.className).toContain('is-on');
    expect(write).toHaveBeenCalledWith(true);
    unmount();
    expect(element.children).toHaveLength(0);
  });
});
