// The calendar's section in a page: the plugin's start settles once its month view's code is in,
// and from then on the section draws its month as it mounts (in the redraw that shows it).

import { describe, expect, it, vi } from 'vitest';
import { builtinPlugins } from '../../core/plugins/builtinPlugins';
import { createPluginContext } from '../../core/plugins/pluginHost';
import { sectionRegistry } from '../../core/registries/registries';
import { testMountContext } from '../../test/pageStubs';
import { installCalendar } from './index';

describe('calendar section', () => {
  it('draws its month as it mounts once the plugin has started', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installCalendar();
    const context = createPluginContext('kova.calendar');
    await builtinPlugins()
      .find((p) => p.id === 'kova.calendar')!
      .activate(context);
    const element = document.createElement('div');
    const section = sectionRegistry.getItems().find((s) => s.id === 'kova.calendar.month')!;
    const unmount = section.mount(element, testMountContext);
    expect(element.querySelector('.kova-calendar-grid')).not.toBeNull();
    if (typeof unmount === 'function') unmount();
    expect(element.querySelector('.kova-calendar')).toBeNull();
    for (const s of context.subscriptions.slice().reverse()) s.dispose();
  });
});
