// The focus timer: the built-in pomodoro plugin. The timer belongs to the
// plugin, so it counts while its view is closed and stops only when the
// plugin is switched off.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { phaseNotification, POMODORO_DEFAULTS, type PomodoroSettings, PomodoroTimer } from './pomodoroTimer';
import type { MountContext } from '../../core/registries/registries';

const TIMER_ICON =
  '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><line x1="10" x2="14" y1="2" y2="2"/><line x1="12" x2="15" y1="14" y2="11"/><circle cx="12" cy="14" r="8"/></svg>';

/** Mounts the dial once its code has loaded; an unmount before that cancels it. */
function mountDialLazily(
  element: HTMLElement,
  mountContext: MountContext,
  timer: PomodoroTimer,
  write: (key: keyof PomodoroSettings, value: number) => void,
): () => void {
  let cleanup: (() => void) | null = null;
  let gone = false;
  void import('./dial')
    .then(({ mountDial }) => {
      if (!gone) cleanup = mountDial(element, mountContext, timer, write);
    })
    .catch((err) => console.error('[pomodoro] dial failed to load', err));
  return () => {
    gone = true;
    cleanup?.();
  };
}

const SETTING_KEYS = Object.keys(POMODORO_DEFAULTS) as (keyof PomodoroSettings)[];

/** Reads the four settings; a missing one keeps its default, a stored one is used as it is. */
export async function loadPomodoroSettings(context: Pick<PluginContext, 'settings'>): Promise<PomodoroSettings> {
  const values = await Promise.all(SETTING_KEYS.map((key) => context.settings.get(key, POMODORO_DEFAULTS[key])));
  const loaded = { ...POMODORO_DEFAULTS };
  SETTING_KEYS.forEach((key, i) => {
    const value = Number(values[i]);
    if (Number.isFinite(value)) loaded[key] = value;
  });
  return loaded;
}

export function activatePomodoro(context: PluginContext): PomodoroTimer {
  const timer: PomodoroTimer = new PomodoroTimer({
    onPhaseChange: ({ to }) => {
      const message = phaseNotification(to, timer.getSnapshot().settings);
      if (message) void context.notifications.notify(message);
    },
  });
  const stopClock = timer.startClock(250);
  context.subscriptions.push({
    dispose: () => {
      stopClock();
      timer.dispose();
    },
  });
  void loadPomodoroSettings(context)
    .then((settings) => timer.setSettings(settings))
    .catch((err) => console.error('[pomodoro] settings load failed', err));

  context.views.registerView({
    id: 'kova.pomodoro.view',
    title: 'Pomodoro — Focus Timer',
    order: 60,
    icon: TIMER_ICON,
  });
  context.sidebar.registerSection({
    id: 'kova.pomodoro.dial',
    title: 'Pomodoro',
    order: 0,
    view: 'kova.pomodoro.view',
    mount: (element, mountContext) =>
      mountDialLazily(element, mountContext, timer, (key, value) => {
        void context.settings.set(key, value).catch((err) => console.error('[pomodoro] setting save failed', err));
      }),
  });
  const commands: [string, string, () => void][] = [
    ['kova.pomodoro.start', 'Pomodoro: Start Focus', () => timer.start()],
    ['kova.pomodoro.pause', 'Pomodoro: Pause', () => timer.pause()],
    ['kova.pomodoro.skip', 'Pomodoro: Skip Phase', () => timer.skip()],
    ['kova.pomodoro.reset', 'Pomodoro: Reset', () => timer.reset()],
  ];
  for (const [id, title, run] of commands) context.commands.register({ id, title, access: 'read', run });
  return timer;
}

export function installPomodoro(): void {
  registerBuiltinPlugin({
    id: 'kova.pomodoro',
    name: 'Pomodoro',
    description: 'Focus timer with break reminders that keeps running while its view is hidden.',
    icon: TIMER_ICON,
    activate(context) {
      activatePomodoro(context);
    },
  });
}
