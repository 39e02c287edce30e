import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { centredPosition, isUsableSize, logicalSizeToStore } from './windowControl';

const monitor = { size: { width: 1920, height: 1080 }, position: { x: 100, y: 0 } };

describe('window size and place', () => {
  it.each([
    [{ width: 0, height: 800 }, false],
    [{ width: 800, height: -1 }, false],
    [{ width: '800', height: '600' }, false],
    [null, false],
    [{ width: 800, height: 600 }, true],
  ])('a stored size %o is usable: %s', (size, usable) => {
    expect(isUsableSize(size)).toBe(usable);
  });

  it('centres on the monitor, and puts a window larger than it at its top-left corner', () => {
    expect(centredPosition(monitor, { width: 1600, height: 1000 })).toEqual({ x: 260, y: 40 });
    expect(centredPosition(monitor, { width: 2500, height: 1500 })).toEqual({ x: 100, y: 0 });
  });

  it.each([
    [{ width: 1920, height: 1200 }, 1.5, false, { width: 1280, height: 800 }],
    [{ width: 1920, height: 1200 }, 1, true, null],
    [{ width: 0, height: 1200 }, 1, false, null],
  ])('a resize to %o at scale %s (maximised %s) stores %o', (physical, scale, maximized, stored) => {
    expect(logicalSizeToStore(physical, scale, maximized)).toEqual(stored);
  });
});

describe('restoreWindowSize', () => {
  let stored: [unknown, boolean] = [undefined, false];
  let monitorAnswer: unknown = monitor;

  // The shell's answers; set_size and set_position are recorded with where they put the window.
  function shellCalls() {
    const shell = installFakeShell(({ cmd }) => {
      if (cmd === 'plugin:store|load') return 1;
      if (cmd === 'plugin:store|get') return stored;
      if (cmd === 'plugin:window|primary_monitor') {
        if (monitorAnswer instanceof Error) throw monitorAnswer;
        return monitorAnswer;
      }
      if (cmd === 'plugin:window|outer_size') return { width: 1600, height: 1000 };
      return null;
    });
    return () =>
      shell.calls.map(({ cmd, args }) => {
        const name = cmd.slice(cmd.indexOf('|') + 1);
        return name.startsWith('set_') ? `${name} ${JSON.stringify(args.value)}` : name;
      });
  }

  beforeEach(() => {
    vi.resetModules();
    monitorAnswer = monitor;
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    [
      'a stored size is set before the outer size is read for centring',
      [{ value: { width: 1280, height: 800 } }, true],
      ['set_size {"type":"Logical","width":1280,"height":800}', 'outer_size'],
    ],
    ['without a stored size the window is still centred', [undefined, false], ['outer_size']],
    ['an unusable stored size is ignored', [{ value: { width: 0, height: 800 } }, true], ['outer_size']],
  ])('%s', async (_, value, after) => {
    stored = value as [unknown, boolean];
    const calls = shellCalls();
    const { restoreWindowSize } = await import('./windowControl');
    await restoreWindowSize();
    // The stored size and the monitor are asked together; what follows is in order.
    expect(calls().slice(0, 3).sort()).toEqual(['get', 'load', 'primary_monitor']);
    expect(calls().slice(3)).toEqual([...after, 'set_position {"type":"Physical","x":260,"y":40}']);
  });

  it('the outer size is asked for right behind the new size, without waiting for its answer', async () => {
    let answerSize!: () => void;
    const shell = installFakeShell(({ cmd }) => {
      if (cmd === 'plugin:store|load') return 1;
      if (cmd === 'plugin:store|get') return [{ value: { width: 1280, height: 800 } }, true];
      if (cmd === 'plugin:window|primary_monitor') return monitor;
      if (cmd === 'plugin:window|outer_size') return { width: 1280, height: 800 };
      if (cmd === 'plugin:window|set_size') return new Promise<null>((resolve) => (answerSize = () => resolve(null)));
      return null;
    });
    const names = () => shell.calls.map(({ cmd }) => cmd.slice(cmd.indexOf('|') + 1));
    const { restoreWindowSize } = await import('./windowControl');
    const restoring = restoreWindowSize();
    await vi.waitFor(() => expect(names()).toContain('set_position'));
    expect(names().slice(3)).toEqual(['set_size', 'outer_size', 'set_position']);
    answerSize();
    await restoring;
  });

  it('a failing shell call is logged and boot goes on', async () => {
    monitorAnswer = new Error('no display');
    const calls = shellCalls();
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { restoreWindowSize } = await import('./windowControl');
    await expect(restoreWindowSize()).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith('restoreWindowSize failed', monitorAnswer);
    expect(calls().join()).not.toContain('set_position');
  });
});
