// @vitest-environment jsdom
import { afterEach, expect, test, vi } from 'vitest';
import { hadTimerTurn, nextTask, timerTurn } from './nextTask';

afterEach(() => vi.restoreAllMocks());

// Steps chained through messages, `stepMs` each: after which of them each step waited for a timer.
async function waitsOver(steps: number, stepMs: number, clock: { now: number }): Promise<number[]> {
  const wait = vi.spyOn(globalThis, 'setTimeout');
  const waited: number[] = [];
  for (let step = 1; step <= steps; step++) {
    clock.now += stepMs;
    const before = wait.mock.calls.length;
    await nextTask();
    await timerTurn();
    if (wait.mock.calls.length > before) waited.push(step);
  }
  wait.mockRestore();
  return waited;
}

test('a chain of steps gives the waiting timers a turn once every 24 ms, and not before', async () => {
  const clock = { now: 1000 };
  vi.spyOn(performance, 'now').mockImplementation(() => clock.now);
  hadTimerTurn();
  expect(await waitsOver(8, 10, clock)).toEqual([3, 6]);
  expect(await waitsOver(3, 30, clock)).toEqual([1, 2, 3]);
});

test('a hidden page never waits: it draws no frames, and its timers are held back', async () => {
  const clock = { now: 1000 };
  vi.spyOn(performance, 'now').mockImplementation(() => clock.now);
  vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
  hadTimerTurn();
  expect(await waitsOver(4, 30, clock)).toEqual([]);
});

test('work run from a timer restarts the count; a first step after a long quiet waits at once', async () => {
  const clock = { now: 5000 };
  vi.spyOn(performance, 'now').mockImplementation(() => clock.now);
  expect(await waitsOver(1, 0, clock)).toEqual([1]);
  clock.now += 20;
  hadTimerTurn();
  expect(await waitsOver(2, 10, clock)).toEqual([]);
});
