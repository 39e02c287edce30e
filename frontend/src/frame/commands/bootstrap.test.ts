import { describe, expect, it, vi } from 'vitest';
import { commandRegistry, menuRegistry } from '../../core/registries/registries';
import { bootstrapPlugins } from './bootstrap';

describe('bootstrapPlugins', () => {
  it('puts core commands that features registered earlier at their place in the palette order', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const id of ['kova.core.startTour', 'kova.core.protectDocument']) {
      commandRegistry.register({ id, title: id, run() {} });
    }
    bootstrapPlugins();
    const ids = commandRegistry.getCommands().map((c) => c.id);
    const at = (id: string) => ids.indexOf(`kova.core.${id}`);
    expect(at('openAbout')).toBeLessThan(at('startTour'));
    expect(at('startTour')).toBe(at('checkForUpdates') - 1);
    expect(at('newCanvasIn')).toBeLessThan(at('protectDocument'));
    expect(at('protectDocument')).toBeLessThan(at('listCommands'));
    expect(ids.slice(at('openFile'), at('openFile') + 13).map((id) => id.replace('kova.core.', ''))).toEqual([
      'openFile',
      'openToSide',
      'closeSide',
      'editSide',
      'editMain',
      'editDoc',
      'sideToMain',
      'tabs',
      'newFile',
      'setDocContent',
      'replaceSection',
      'appendToDoc',
      'newDraft',
    ]);
    const read = menuRegistry.getItems('doc-read').map((i) => i.id);
    expect(read).toEqual(expect.arrayContaining(['add-bookmark', 'copy', 'select-all', 'copy-link', 'edit', 'print']));
    expect(menuRegistry.getItems('doc-edit').map((i) => i.id)).toEqual([
      'cut',
      'copy',
      'paste',
      'select-all',
      'source',
      'read',
    ]);
  });
});
