// The built-in plugins, in their registration order. Their bodies arrive
// with their own parts; until then each activates without contributing.

import type { PluginDefinition } from '../../core/plugins/pluginHost';

export const builtinPlugins: PluginDefinition[] = [
  {
    id: 'kova.calendar',
    name: 'Calendar',
    description: 'Month view and writing heatmap over your notes, with day pages a click away.',
    activate() {},
  },
  {
    id: 'kova.zeph',
    name: 'Zeph',
    description: 'Your local document library: index, links, star map and search over the Zeph folder.',
    activate() {},
  },
  {
    id: 'kova.pomodoro',
    name: 'Pomodoro',
    description: 'Focus timer with break reminders that keeps running while its view is hidden.',
    activate() {},
  },
  {
    id: 'kova.ai',
    name: 'KOVA AI',
    description: 'Bring-your-own-key AI assistant: web search, document Q&A and section-level edits.',
    defaultEnabled: false,
    badge: 'Beta',
    activate() {},
  },
];
