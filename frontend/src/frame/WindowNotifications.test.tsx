import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { notifications } from '../core/host/hostServices';
import { installFakeShell } from '../test/fakeShell';
import { WindowNotifications, shownForMs } from './WindowNotifications';

afterEach(() => vi.useRealTimers());

// A desktop whose notification service answers as given.
function desktop(serviceRuns: boolean) {
  return installFakeShell(({ cmd }) => {
    if (cmd === 'kova_notify' && !serviceRuns)
      throw new Error('The name org.freedesktop.Notifications was not provided');
    return null;
  });
}

describe('notifications without a notification service', () => {
  it('show their text in the window, and each goes by itself', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.useFakeTimers();
    desktop(false);
    render(<WindowNotifications />);
    const note = { title: 'Kova Cloud', body: 'Link copied: https://cloud.example/p/tides' };
    let shown = false;
    await act(async () => {
      shown = await notifications.notify(note);
    });
    expect(shown).toBe(true);
    expect(screen.getByRole('status').textContent).toContain('Link copied: https://cloud.example/p/tides');
    expect(screen.getByText('Kova Cloud')).toBeTruthy();
    act(() => vi.advanceTimersByTime(shownForMs(note) + 1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('go on their close button, keeping the others', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    desktop(false);
    render(<WindowNotifications />);
    await act(async () => {
      await notifications.notify({ title: 'Kova Cloud', body: 'Sync: pushed' });
      await notifications.notify({ title: 'Kova Cloud', body: 'Sync failed: no connection' });
    });
    fireEvent.click(screen.getAllByRole('button', { name: 'Dismiss' })[0]);
    expect(screen.queryByText('Sync: pushed')).toBeNull();
    expect(screen.getByText('Sync failed: no connection')).toBeTruthy();
  });

  it('stay out of the window where the desktop shows them, and count as not shown without the view', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    desktop(true);
    const view = render(<WindowNotifications />);
    await act(async () => {
      expect(await notifications.notify({ title: 'Kova Cloud', body: 'Signed in.' })).toBe(true);
    });
    expect(screen.queryByRole('status')).toBeNull();
    view.unmount();
    desktop(false);
    expect(await notifications.notify({ title: 'Kova Cloud', body: 'Signed in.' })).toBe(false);
  });
});
