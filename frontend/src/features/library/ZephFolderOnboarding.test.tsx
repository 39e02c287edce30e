import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { ZephFolderOnboarding } from './ZephFolderOnboarding';

let fake: FakeZephBackend;

beforeEach(() => {
  fake = new FakeZephBackend();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function show() {
  const onDone = vi.fn();
  render(<ZephFolderOnboarding onDone={onDone} />);
  return onDone;
}

describe('ZephFolderOnboarding', () => {
  it('creates and charts the default folder in Documents', async () => {
    fake.write({ '/home/u/Documents/Kova Notes/hello.md': '# Hello' });
    const onDone = show();
    expect(screen.getByRole('heading').textContent).toBe('Choose your Zeph folder');
    expect((await screen.findByText('Default: /home/u/Documents/Kova Notes')).title).toBe(
      '/home/u/Documents/Kova Notes',
    );
    fireEvent.click(screen.getByText('Use default folder'));
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledWith('/home/u/Documents/Kova Notes'));
    expect(fake.called('create_dir')[0].args).toEqual({ path: '/home/u/Documents/Kova Notes' });
    // Charting loads the persistence module on first use, which takes a while on a busy machine.
    await vi.waitFor(() =>
      expect(fake.called('zeph_persist_ingest')[0]?.args).toMatchObject({
        paths: ['/home/u/Documents/Kova Notes/hello.md'],
        root: '/home/u/Documents/Kova Notes',
      }),
    );
  });

  it('falls back to the home folder, and offers no default when neither resolves', async () => {
    fake.documentsFolder = null;
    show();
    expect(await screen.findByText('Default: /home/u/Kova Notes')).toBeTruthy();
  });

  it('without a default offers only choosing and skipping', async () => {
    fake.fail('plugin:path|resolve_directory', 'no paths');
    const onDone = show();
    await vi.waitFor(() => expect(fake.called('plugin:path|resolve_directory')).toHaveLength(2));
    expect(screen.queryByText('Use default folder')).toBeNull();
    expect(screen.queryByText(/^Default:/)).toBeNull();
    fireEvent.click(screen.getByText('Skip for now'));
    expect(onDone).toHaveBeenCalledWith(null);
  });

  it('reads "Creating…" and takes no second press while the folder is made', async () => {
    let finish: (created: boolean) => void = () => {};
    fake.on('create_dir', () => new Promise((resolve) => (finish = resolve)), 1);
    const onDone = show();
    fireEvent.click(await screen.findByText('Use default folder'));
    const busy = await screen.findByText('Creating…');
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(busy);
    finish(true);
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(fake.called('create_dir')).toHaveLength(1);
  });

  it('a failed create keeps the dialog open with the error; pressing again retries', async () => {
    fake.fail('create_dir', 'Permission denied (os error 13)', 1);
    const onDone = show();
    fireEvent.click(await screen.findByText('Use default folder'));
    expect((await screen.findByRole('alert')).textContent).toBe('Permission denied (os error 13)');
    expect(onDone).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Use default folder'));
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
  });

  it('returns a chosen folder without creating or charting it; a cancelled picker does nothing', async () => {
    fake.on('plugin:dialog|open', () => null, 1).on('plugin:dialog|open', () => '/picked/notes');
    const onDone = show();
    fireEvent.click(screen.getByText('Choose folder…'));
    await vi.waitFor(() => expect(fake.called('plugin:dialog|open')).toHaveLength(1));
    expect(onDone).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Choose folder…'));
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledWith('/picked/notes'));
    expect(fake.called('plugin:dialog|open')[0].args).toEqual({
      options: { title: 'Choose your Zeph folder', directory: true, multiple: false },
    });
    expect(fake.called('create_dir', 'zeph_discover_md')).toEqual([]);
  });
});
