// Daily notes by date and the writing heatmap: the built-in calendar plugin.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';

export function installCalendar(): void {
  registerBuiltinPlugin({
    id: 'kova.calendar',
    name: 'Calendar',
    description: 'Month view and writing heatmap over your notes, with day pages a click away.',
    activate() {},
  });
}
