import { describe, expect, it, vi } from 'vitest';
import { type FakeReply, installFakeShell } from '../../test/fakeShell';
import { drawFrame, settle, holdFramesAndTimersPerTest } from '../../test/heldFrames';

// The once-per-run flag lives in the module, so each test loads it afresh.
async function loadRevealWindow() {
  vi.resetModules();
  return import('./revealWindow');
}

function shellRecordingCommands(reply?: FakeReply) {
  const shell = installFakeShell(reply);
  return () => shell.calls.map((call) => call.cmd);
}

holdFramesAndTimersPerTest();

const SHOW_THEN_FOCUS = ['plugin:window|show', 'plugin:window|set_focus'];

describe('scheduleRevealWindow', () => {
  it('reveals after the second frame, and the timer does nothing later', async () => {
    const commands = shellRecordingCommands();
    const { scheduleRevealWindow } = await loadRevealWindow();
    scheduleRevealWindow();

    drawFrame();
    await settle();
    expect(commands()).toEqual([]);

    drawFrame();
    await settle();
    expect(commands()).toEqual(SHOW_THEN_FOCUS);

    await vi.advanceTimersByTimeAsync(250);
    await settle();
    expect(commands()).toEqual(SHOW_THEN_FOCUS);
  });

  it('reveals by the 250 ms timer when the first frame is slow, and the frames do nothing later', async () => {
    const commands = shellRecordingCommands();
    const { scheduleRevealWindow } = await loadRevealWindow();
    scheduleRevealWindow();

    await vi.advanceTimersByTimeAsync(249);
    expect(commands()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(commands()).toEqual(SHOW_THEN_FOCUS);

    drawFrame();
    drawFrame();
    await settle();
    expect(commands()).toEqual(SHOW_THEN_FOCUS);
  });
});

describe('revealWindow', () => {
  it('shows and focuses at most once per run, also while the first call is pending', async () => {
    const commands = shellRecordingCommands();
    const { revealWindow } = await loadRevealWindow();
    await Promise.all([revealWindow(), revealWindow()]);
    await revealWindow();
    expect(commands()).toEqual(SHOW_THEN_FOCUS);
  });

  it('logs a failure to show, does not focus, and does not try again', async () => {
    const failure = new Error('window not found');
    const commands = shellRecordingCommands(() => {
      throw failure;
    });
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { revealWindow } = await loadRevealWindow();

    await revealWindow();
    await revealWindow();

    expect(commands()).toEqual(['plugin:window|show']);
    expect(consoleError).toHaveBeenCalledTimes(1);
    expect(consoleError).toHaveBeenCalledWith('reveal window failed', failure);
  });

  it('logs a failure to focus after showing', async () => {
    const failure = new Error('focus refused');
    const commands = shellRecordingCommands(({ cmd }) => {
      if (cmd === 'plugin:window|set_focus') throw failure;
      return null;
    });
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { revealWindow } = await loadRevealWindow();

    await revealWindow();

    expect(commands()).toEqual(SHOW_THEN_FOCUS);
    expect(consoleError).toHaveBeenCalledWith('reveal window failed', failure);
  });

  it('does nothing in a plain browser', async () => {
    vi.stubGlobal('webkit', undefined);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { revealWindow } = await loadRevealWindow();

    await revealWindow();

    expect(consoleError).not.toHaveBeenCalled();
  });
});

describe('whenWindowShown', () => {
  it('holds work until the show call has settled, then runs it in a task of its own', async () => {
    const commands = shellRecordingCommands();
    const { revealWindow, whenWindowShown } = await loadRevealWindow();
    const ran: string[] = [];
    whenWindowShown(() => ran.push(`first after ${commands().join(',')}`));
    await vi.advanceTimersByTimeAsync(1000);
    expect(ran).toEqual([]);

    await revealWindow();
    await vi.advanceTimersByTimeAsync(0);
    expect(ran).toEqual([`first after ${SHOW_THEN_FOCUS.join(',')}`]);
    whenWindowShown(() => ran.push('later'));
    await vi.advanceTimersByTimeAsync(0);
    expect(ran).toHaveLength(2);
  });

  it('runs the work also when the show call fails', async () => {
    shellRecordingCommands(() => {
      throw new Error('window not found');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { revealWindow, whenWindowShown } = await loadRevealWindow();
    const work = vi.fn();
    whenWindowShown(work);
    await revealWindow();
    await vi.advanceTimersByTimeAsync(0);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it('runs the work at once in a plain browser', async () => {
    vi.stubGlobal('webkit', undefined);
    const { whenWindowShown } = await loadRevealWindow();
    const work = vi.fn();
    whenWindowShown(work);
    await vi.advanceTimersByTimeAsync(0);
    expect(work).toHaveBeenCalledTimes(1);
  });
});

describe('revealAfter', () => {
  it('holds the show until the window is placed, however early it is asked for', async () => {
    const commands = shellRecordingCommands();
    const { revealAfter, revealWindow } = await loadRevealWindow();
    let place!: () => void;
    revealAfter(new Promise<void>((resolve) => (place = resolve)));

    const reveal = revealWindow();
    await settle();
    expect(commands()).toEqual([]);

    place();
    await reveal;
    expect(commands()).toEqual(SHOW_THEN_FOCUS);
  });

  it('shows the window even when placing it failed', async () => {
    const commands = shellRecordingCommands();
    const { revealAfter, revealWindow } = await loadRevealWindow();
    revealAfter(Promise.reject(new Error('no monitor')));
    await revealWindow();
    expect(commands()).toEqual(SHOW_THEN_FOCUS);
  });
});
