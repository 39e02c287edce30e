// The timer's state machine against a fake clock: the cycle of phases, pause
// and resume, skip, reset, the clock and the texts the dial derives.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clampSetting,
  formatRemaining,
  MINUTE_MS,
  phaseNotification,
  POMODORO_DEFAULTS,
  PomodoroTimer,
  ringFraction,
} from './pomodoroTimer';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 11, 14, 9, 0, 0));
});
afterEach(() => {
  vi.useRealTimers();
});

/** Lets the running phase run out and the clock notice it. */
function runOut(timer: PomodoroTimer) {
  vi.advanceTimersByTime(timer.getSnapshot().remainingMs + 250);
}

describe('PomodoroTimer', () => {
  it('goes through a whole cycle with the defaults, each new phase waiting paused', () => {
    const changes: string[] = [];
    const timer = new PomodoroTimer({ onPhaseChange: ({ to }) => changes.push(to) });
    timer.startClock();
    timer.start();
    const phases = [timer.getSnapshot().phase];
    for (let i = 0; i < 7; i++) {
      runOut(timer);
      const s = timer.getSnapshot();
      phases.push(s.phase);
      expect(s.running).toBe(false);
      expect(s.remainingMs).toBe(s.totalMs);
      vi.advanceTimersByTime(5 * MINUTE_MS);
      expect(timer.getSnapshot().remainingMs).toBe(s.totalMs);
      timer.resume();
    }
    expect(phases).toEqual(['focus', 'shortBreak', 'focus', 'shortBreak', 'focus', 'shortBreak', 'focus', 'longBreak']);
    expect(changes).toEqual(phases.slice(1));
    expect(timer.getSnapshot().completedInCycle).toBe(4);
    runOut(timer);
    expect(timer.getSnapshot()).toMatchObject({ phase: 'focus', completedInCycle: 0, totalFocusCompleted: 4 });
    timer.dispose();
  });

  it('follows every focus with a long break when a cycle is one focus', () => {
    const timer = new PomodoroTimer({ settings: { cyclesBeforeLongBreak: 1 } });
    timer.start();
    timer.skip();
    expect(timer.getSnapshot().phase).toBe('longBreak');
    timer.skip();
    timer.skip();
    expect(timer.getSnapshot().phase).toBe('longBreak');
  });

  it('skips nothing when idle; skipping focus counts it as finished', () => {
    const timer = new PomodoroTimer();
    const listener = vi.fn();
    timer.subscribe(listener);
    timer.skip();
    expect(timer.getSnapshot().phase).toBe('idle');
    expect(listener).not.toHaveBeenCalled();
    timer.start();
    timer.skip();
    expect(timer.getSnapshot()).toMatchObject({
      phase: 'shortBreak',
      running: false,
      completedInCycle: 1,
      totalFocusCompleted: 1,
    });
    timer.skip();
    expect(timer.getSnapshot()).toMatchObject({ phase: 'focus', running: false, remainingMs: 30 * MINUTE_MS });
  });

  it('keeps the remainder over a long pause', () => {
    const timer = new PomodoroTimer();
    timer.start();
    vi.advanceTimersByTime(20 * MINUTE_MS);
    timer.pause();
    vi.advanceTimersByTime(60 * MINUTE_MS);
    expect(timer.getSnapshot()).toMatchObject({ running: false, remainingMs: 10 * MINUTE_MS });
    timer.resume();
    expect(timer.getSnapshot()).toMatchObject({ running: true, remainingMs: 10 * MINUTE_MS });
    vi.advanceTimersByTime(MINUTE_MS);
    expect(timer.getSnapshot().remainingMs).toBe(9 * MINUTE_MS);
  });

  it('ignores the moves that do not apply in a state', () => {
    const timer = new PomodoroTimer();
    timer.pause();
    timer.resume();
    expect(timer.getSnapshot()).toMatchObject({ phase: 'idle', running: false, remainingMs: 0 });
    timer.start();
    timer.start();
    vi.advanceTimersByTime(MINUTE_MS);
    expect(timer.getSnapshot().remainingMs).toBe(29 * MINUTE_MS);
    timer.resume();
    expect(timer.getSnapshot().remainingMs).toBe(29 * MINUTE_MS);
  });

  it('resets to idle with zero counters from any phase', () => {
    const timer = new PomodoroTimer();
    timer.start();
    timer.skip();
    timer.reset();
    expect(timer.getSnapshot()).toMatchObject({
      phase: 'idle',
      running: false,
      remainingMs: 0,
      totalMs: 0,
      completedInCycle: 0,
      totalFocusCompleted: 0,
    });
  });

  it('lets a running phase keep its length when a setting changes', () => {
    const timer = new PomodoroTimer();
    timer.start();
    timer.setSettings({ focusMin: 45 });
    expect(timer.getSnapshot()).toMatchObject({ totalMs: 30 * MINUTE_MS, settings: { focusMin: 45 } });
    timer.skip();
    timer.skip();
    expect(timer.getSnapshot().totalMs).toBe(45 * MINUTE_MS);
  });

  it('notifies on every tick while running, four times a second', () => {
    const timer = new PomodoroTimer();
    const listener = vi.fn();
    timer.subscribe(listener);
    timer.startClock();
    vi.advanceTimersByTime(1000);
    expect(listener).not.toHaveBeenCalled();
    timer.start();
    listener.mockClear();
    vi.advanceTimersByTime(1000);
    expect(listener).toHaveBeenCalledTimes(4);
  });

  it('stops only the clock a stop function started', () => {
    const timer = new PomodoroTimer();
    const tick = vi.spyOn(timer, 'tick');
    const stopFirst = timer.startClock(100);
    const stopSecond = timer.startClock(100);
    stopFirst();
    vi.advanceTimersByTime(300);
    expect(tick).toHaveBeenCalledTimes(3);
    stopSecond();
    vi.advanceTimersByTime(300);
    expect(tick).toHaveBeenCalledTimes(3);
  });

  it('drops its clock and listeners on dispose', () => {
    const timer = new PomodoroTimer();
    const listener = vi.fn();
    timer.subscribe(listener);
    timer.startClock();
    timer.start();
    timer.dispose();
    listener.mockClear();
    vi.advanceTimersByTime(2000);
    timer.pause();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('dial texts', () => {
  it.each([
    [61_001, '1:02'],
    [60_000, '1:00'],
    [25 * MINUTE_MS, '25:00'],
    [999, '0:01'],
    [0, '0:00'],
  ])('shows %i ms as %s', (ms, text) => {
    expect(formatRemaining(ms)).toBe(text);
  });

  it('fills the ring when idle and empties it as the phase runs', () => {
    expect(ringFraction({ phase: 'idle', remainingMs: 0, totalMs: 0 })).toBe(1);
    expect(ringFraction({ phase: 'focus', remainingMs: 30, totalMs: 120 })).toBe(0.25);
    expect(ringFraction({ phase: 'focus', remainingMs: 10, totalMs: 0 })).toBe(0);
    expect(ringFraction({ phase: 'focus', remainingMs: 200, totalMs: 100 })).toBe(1);
  });

  it.each([
    ['cyclesBeforeLongBreak', 13, 12],
    ['shortBreakMin', 0, 1],
    ['focusMin', 200, 180],
    ['longBreakMin', 14.6, 15],
  ] as const)('clamps %s %d to %d', (key, value, expected) => {
    expect(clampSetting(key, value)).toBe(expected);
  });

  it('words the notifications with the settings of the moment', () => {
    const settings = { ...POMODORO_DEFAULTS, shortBreakMin: 7 };
    expect(phaseNotification('shortBreak', settings)).toEqual({
      title: '☕ Break time',
      body: 'Take a 7-minute break.',
    });
    expect(phaseNotification('focus', settings)?.body).toBe('Focus for 30 minutes.');
    expect(phaseNotification('longBreak', settings)?.body).toBe('Great work — enjoy a 15-minute break.');
    expect(phaseNotification('idle', settings)).toBeNull();
  });
});
