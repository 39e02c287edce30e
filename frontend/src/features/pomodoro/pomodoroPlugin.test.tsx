// The pomodoro plugin in a page: what activation registers, the dial's
// controls and settings rows, the notification at a phase change, and
// switching the plugin off.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPluginContext, type PluginContext } from '../../core/plugins/pluginHost';
import { commandRegistry, sectionRegistry, viewRegistry } from '../../core/registries/registries';
import { testMountContext } from '../../test/pageStubs';
import { activatePomodoro } from './index';
import { mountDial } from './dial';
import { MINUTE_MS, PomodoroTimer } from './pomodoroTimer';

const mountContext = testMountContext;

function fakeContext(stored: Record<string, unknown> = {}) {
  const values = new Map(Object.entries(stored));
  const notify = vi.fn(async () => true);
  const context: PluginContext = {
    ...createPluginContext('kova.pomodoro'),
    settings: {
      get: async <T,>(key: string, fallback: T) => (values.has(key) ? (values.get(key) as T) : fallback),
      set: async (key: string, value: unknown) => void values.set(key, value),
      registerPanel: () => ({ dispose() {} }),
    },
    notifications: { notify },
  };
  return { context, values, notify };
}

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const byLabel = (root: HTMLElement, label: string) => root.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!;
const timeText = (root: HTMLElement) => root.querySelector('.kova-pomodoro-time')!.textContent;

let host: HTMLElement;
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
});
afterEach(() => {
  host.remove();
  vi.useRealTimers();
});

describe('pomodoro plugin', () => {
  it('registers its view, dial section and four commands, and removes them when switched off', async () => {
    const { context } = fakeContext();
    activatePomodoro(context);
    expect(viewRegistry.getItems().find((v) => v.id === 'kova.pomodoro.view')).toMatchObject({
      title: 'Pomodoro — Focus Timer',
      order: 60,
    });
    expect(sectionRegistry.getItems().find((s) => s.id === 'kova.pomodoro.dial')).toMatchObject({
      title: 'Pomodoro',
      order: 0,
      view: 'kova.pomodoro.view',
    });
    for (const id of ['start', 'pause', 'skip', 'reset']) expect(commandRegistry.has(`kova.pomodoro.${id}`)).toBe(true);
    expect(commandRegistry.has('kova.pomodoro.resume')).toBe(false);
    for (const s of context.subscriptions.slice().reverse()) s.dispose();
    expect(commandRegistry.has('kova.pomodoro.start')).toBe(false);
    expect(viewRegistry.getItems().some((v) => v.id === 'kova.pomodoro.view')).toBe(false);
  });

  it('uses a stored value as read, and notifies at a phase change with the settings of the moment', async () => {
    const { context, notify } = fakeContext({ focusMin: 200, shortBreakMin: 7 });
    const timer = activatePomodoro(context);
    await settle();
    expect(timer.getSnapshot().settings.focusMin).toBe(200);
    await commandRegistry.execute('kova.pomodoro.start');
    expect(timer.getSnapshot().totalMs).toBe(200 * MINUTE_MS);
    await commandRegistry.execute('kova.pomodoro.skip');
    expect(notify).toHaveBeenCalledWith({ title: '☕ Break time', body: 'Take a 7-minute break.' });
    for (const s of context.subscriptions) s.dispose();
  });

  it('stops the clock when the plugin is switched off', async () => {
    vi.useFakeTimers();
    const { context } = fakeContext();
    const timer = activatePomodoro(context);
    timer.start();
    const listener = vi.fn();
    timer.subscribe(listener);
    vi.advanceTimersByTime(1000);
    expect(listener).toHaveBeenCalled();
    for (const s of context.subscriptions) s.dispose();
    listener.mockClear();
    vi.advanceTimersByTime(1000);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('the dial', () => {
  it('shows the focus length when idle and names the main button by the state', () => {
    const timer = new PomodoroTimer({ settings: { focusMin: 25 } });
    const unmount = mountDial(host, mountContext, timer, () => {});
    expect(timeText(host)).toBe('25:00');
    expect(host.querySelector('.kova-pomodoro-label')!.textContent).toBe('READY');
    expect(byLabel(host, 'Skip').disabled).toBe(true);
    expect(byLabel(host, 'Reset').disabled).toBe(true);
    byLabel(host, 'Start').click();
    expect(host.querySelector('.kova-pomodoro-label')!.textContent).toBe('FOCUS');
    byLabel(host, 'Pause').click();
    expect(byLabel(host, 'Resume')).not.toBeNull();
    byLabel(host, 'Skip').click();
    expect(host.querySelector('.kova-pomodoro-label')!.textContent).toBe('SHORT BREAK');
    expect(host.querySelectorAll('.kova-pomodoro-dot')).toHaveLength(4);
    expect(host.querySelectorAll('.kova-pomodoro-dot[data-filled="true"]')).toHaveLength(1);
    unmount();
    expect(host.children).toHaveLength(0);
    timer.dispose();
  });

  it('draws the ring emptying as the phase runs', () => {
    let now = 0;
    const timer = new PomodoroTimer({ now: () => now, settings: { focusMin: 10 } });
    mountDial(host, mountContext, timer, () => {});
    const progress = host.querySelector('.kova-pomodoro-progress')!;
    expect(Number(progress.getAttribute('stroke-dashoffset'))).toBeCloseTo(0);
    timer.start();
    now = 5 * MINUTE_MS;
    timer.tick();
    expect(Number(progress.getAttribute('stroke-dashoffset'))).toBeCloseTo(Math.PI * 44);
    expect(timeText(host)).toBe('5:00');
  });

  it('clamps the settings rows at their ends and writes each change', () => {
    const writes: [string, number][] = [];
    const timer = new PomodoroTimer({ settings: { cyclesBeforeLongBreak: 12, shortBreakMin: 1 } });
    mountDial(host, mountContext, timer, (key, value) => writes.push([key, value]));
    const area = host.querySelector<HTMLElement>('.kova-pomodoro-settings')!;
    expect(area.hidden).toBe(true);
    byLabel(host, 'Settings').click();
    expect(area.hidden).toBe(false);
    byLabel(host, 'Cycles up').click();
    byLabel(host, 'Short break down').click();
    byLabel(host, 'Long break up').click();
    expect(writes).toEqual([
      ['cyclesBeforeLongBreak', 12],
      ['shortBreakMin', 1],
      ['longBreakMin', 16],
    ]);
    const preset45 = [...host.querySelectorAll<HTMLButtonElement>('.kova-pomodoro-preset')].find(
      (b) => b.textContent === '45',
    )!;
    preset45.click();
    expect(timer.getSnapshot().settings.focusMin).toBe(45);
    expect(
      [...host.querySelectorAll('.kova-pomodoro-preset')]
        .find((b) => b.textContent === '45')!
        .getAttribute('aria-pressed'),
    ).toBe('true');
  });
});
