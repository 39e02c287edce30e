import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, installFakeShell } from '../../test/fakeShell';
import {
  MAX_ARGUMENT_DEPTH,
  NO_COMMAND_CHANNEL,
  NO_EVENT_BRIDGE,
  invoke,
  invokePlugin,
  isInsideShell,
  listen,
} from './ipc';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invoke', () => {
  it('posts the name and argument object and resolves with the reply', async () => {
    const shell = installFakeShell(() => 'file text');
    await expect(invoke('read_file', { path: '/notes/a.md' })).resolves.toBe('file text');
    expect(shell.calls).toEqual([{ cmd: 'read_file', args: { path: '/notes/a.md' } }]);
  });

  it('sends an empty argument object when none is given', async () => {
    const shell = installFakeShell();
    await invoke('agent_ready');
    expect(shell.calls).toEqual([{ cmd: 'agent_ready', args: {} }]);
  });

  it('rejects with the back end error unchanged', async () => {
    const failure = new Error('No such file or directory (os error 2)');
    installFakeShell(() => {
      throw failure;
    });
    await expect(invoke('read_file', { path: '/missing.md' })).rejects.toBe(failure);
  });

  it.each([
    ['no webkit object', undefined],
    ['no message handlers', {}],
    ['no kova handler', { messageHandlers: {} }],
  ])('rejects with a clear text outside the shell (%s)', async (_case, webkit) => {
    vi.stubGlobal('webkit', webkit);
    expect(isInsideShell()).toBe(false);
    await expect(invoke('agent_ready')).rejects.toThrow(NO_COMMAND_CHANNEL);
  });

  it('refuses arguments nested past the limit before posting them, and posts those at the limit', async () => {
    const shell = installFakeShell();
    const nested = (levels: number) => {
      let value: unknown = 'leaf';
      for (let i = 1; i < levels; i++) value = [value];
      return value;
    };
    // The argument object itself is the first level.
    await expect(invoke('plugin:x|y', { a: nested(MAX_ARGUMENT_DEPTH - 1) })).resolves.toBeNull();
    await expect(invoke('plugin:x|y', { a: nested(100_000) })).rejects.toThrow(
      `invalid args for command \`plugin:x|y\`: nested deeper than ${MAX_ARGUMENT_DEPTH} levels`,
    );
    expect(shell.calls).toHaveLength(1);
  });

  it('turns a handler that throws synchronously into a rejection', async () => {
    vi.stubGlobal('webkit', {
      messageHandlers: {
        kova: {
          postMessage() {
            throw new TypeError('cannot serialise');
          },
        },
      },
    });
    await expect(invoke('agent_ready')).rejects.toThrow('cannot serialise');
  });
});

describe('invokePlugin', () => {
  it.each([
    ['window', 'show', undefined, 'plugin:window|show', {}],
    ['window', 'set_size', { width: 800 }, 'plugin:window|set_size', { width: 800 }],
    ['fs', 'read_text_file', { path: 'a' }, 'plugin:fs|read_text_file', { path: 'a' }],
  ])('calls %s|%s as "plugin:<plugin>|<command>"', async (plugin, command, args, cmd, sent) => {
    const shell = installFakeShell(() => 7);
    await expect(invokePlugin(plugin, command, args)).resolves.toBe(7);
    expect(shell.calls).toEqual([{ cmd, args: sent }]);
  });
});

describe('listen', () => {
  it('delivers the payloads of its event only, until unlistened', async () => {
    const bridge = installFakeBridge();
    const payloads: unknown[] = [];
    const unlisten = await listen('zeph:progress', (payload) => payloads.push(payload));

    bridge.deliver('zeph:progress', { op: 'ingest', done: 1, total: 2 });
    bridge.deliver('file-changed', '/a.md');
    unlisten();
    bridge.deliver('zeph:progress', { op: 'ingest', done: 2, total: 2 });

    expect(payloads).toEqual([{ op: 'ingest', done: 1, total: 2 }]);
    expect(bridge.listenerCount()).toBe(0);
  });

  it('unlistens from the bridge once however often the function is called', async () => {
    const bridge = installFakeBridge();
    const unlisten = await listen('file-changed', () => {});
    unlisten();
    unlisten();
    expect(bridge.unlisten).toHaveBeenCalledTimes(1);
  });

  it('rejects with a clear text outside the shell', async () => {
    vi.stubGlobal('__kovaBridge', undefined);
    await expect(listen('file-changed', () => {})).rejects.toThrow(NO_EVENT_BRIDGE);
  });
});
