// The focus timer: the built-in pomodoro plugin.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';

export function installPomodoro(): void {
  registerBuiltinPlugin({
    id: 'kova.pomodoro',
    name: 'Pomodoro',
    description: 'Focus timer with break reminders that keeps running while its view is hidden.',
    activate() {},
  });
}
