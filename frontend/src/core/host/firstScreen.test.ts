import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { drawFrame, settle, holdFramesAndTimersPerTest } from '../../test/heldFrames';

// The once-per-run state lives in the modules, so each test loads them afresh.
async function load(launchPath: string | null) {
  vi.resetModules();
  installFakeShell((call) => (call.cmd === 'get_initial_file' ? launchPath : null));
  const firstScreen = await import('./firstScreen');
  const reveal = await import('./revealWindow');
  const launch = await import('../documents/launchDocument');
  return { ...firstScreen, ...reveal, ...launch };
}

holdFramesAndTimersPerTest();

describe('work after the first screen', () => {
  it('waits for the window painted, the launch document drawn and a frame after them', async () => {
    const m = await load('/notes/readme.md');
    const ran: string[] = [];
    const done = m.afterFirstScreen('the plugins', () => void ran.push('plugins'));
    m.markWindowPainted();
    drawFrame();
    await settle();
    expect(ran).toEqual([]);
    m.noteLaunchDocumentSettled();
    await settle();
    expect(ran).toEqual([]);
    drawFrame();
    await settle();
    await done;
    expect(ran).toEqual(['plugins']);
  });

  it('without a launch document, waits only for the painted window and a frame', async () => {
    const m = await load(null);
    const ran: string[] = [];
    void m.afterFirstScreen('the plugins', () => void ran.push('plugins'));
    await settle();
    drawFrame();
    await settle();
    expect(ran).toEqual([]);
    m.markWindowPainted();
    await settle();
    drawFrame();
    await settle();
    expect(ran).toEqual(['plugins']);
  });

  it('starts the work anyway when a hidden window never draws its first screen', async () => {
    const m = await load('/notes/readme.md');
    const ran: string[] = [];
    const done = m.afterFirstScreen('the plugins', () => void ran.push('plugins'));
    await settle();
    vi.advanceTimersByTime(m.FIRST_SCREEN_LIMIT_MS);
    await done;
    expect(ran).toEqual(['plugins']);
  });

  it('logs a failing piece of work and still runs the next', async () => {
    const m = await load(null);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const ran: string[] = [];
    const failing = m.afterFirstScreen('the command modules', () => Promise.reject(new Error('no chunk')));
    const next = m.afterFirstScreen('the plugins', () => void ran.push('plugins'));
    m.markWindowPainted();
    await settle();
    drawFrame();
    await Promise.all([failing, next]);
    expect(ran).toEqual(['plugins']);
    expect(error).toHaveBeenCalledWith('[start-up] the command modules failed', expect.any(Error));
  });
});
