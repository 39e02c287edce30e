import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const sync = vi.hoisted(() => ({ record: null as null | { at: number; label: string; ok: boolean; docs?: number } }));
vi.mock('./librarySync', async (original) => ({
  ...(await original<object>()),
  lastSync: () => sync.record,
  cloudLooksCorrupt: () => false,
}));

import { SyncStatusRow } from './AccountActivity';

afterEach(() => vi.useRealTimers());

describe('the library sync line', () => {
  it('ages while the panel stays open', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-27T09:00:00Z'));
    sync.record = { at: Date.now(), label: 'synced', ok: true, docs: 5489 };
    render(<SyncStatusRow />);
    expect(screen.getByText('Synced 5489 docs · just now')).toBeTruthy();
    act(() => vi.advanceTimersByTime(2 * 60_000));
    expect(screen.getByText('Synced 5489 docs · 2m ago')).toBeTruthy();
    act(() => vi.advanceTimersByTime(60 * 60_000));
    expect(screen.getByText('Synced 5489 docs · 1h ago')).toBeTruthy();
  });
});
