import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { installPainting, LONG_DOCUMENT_CHARS, needsCompositing } from '.';

const tabsOf = (...lengths: number[]) => lengths.map((n, i) => ({ id: `t${i}`, rawMarkdown: 'x'.repeat(n) }));

describe('painting while a very long document is open', () => {
  let stop: (() => void) | null = null;
  afterEach(() => {
    stop?.();
    useAppStore.setState({ tabs: [] });
  });

  it.each([
    { lengths: [], wanted: false },
    { lengths: [10, LONG_DOCUMENT_CHARS - 1], wanted: false },
    { lengths: [10, LONG_DOCUMENT_CHARS], wanted: true },
  ])('tabs of $lengths characters composite: $wanted', ({ lengths, wanted }) => {
    expect(needsCompositing({ tabs: tabsOf(...lengths) })).toBe(wanted);
  });

  it('asks once when a long document opens and once when the last one closes, not on every change', async () => {
    const ask = vi.fn(() => Promise.resolve(null));
    useAppStore.setState({ tabs: [] } as never);
    stop = installPainting(ask);
    expect(ask).not.toHaveBeenCalled();
    useAppStore.setState({ tabs: tabsOf(100, LONG_DOCUMENT_CHARS) } as never);
    useAppStore.setState({ tabs: tabsOf(101, LONG_DOCUMENT_CHARS + 1) } as never);
    expect(ask.mock.calls).toEqual([[true]]);
    useAppStore.setState({ tabs: tabsOf(100) } as never);
    expect(ask.mock.calls).toEqual([[true], [false]]);
  });

  it('a refusal from the shell is reported, not thrown into the store', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    stop = installPainting(() => Promise.reject(new Error('no such command')));
    useAppStore.setState({ tabs: tabsOf(LONG_DOCUMENT_CHARS) } as never);
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
    warn.mockRestore();
  });
});
