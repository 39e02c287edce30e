import { describe, expect, it, vi } from 'vitest';
import { chordOfEvent, normalizeChord } from './chord';
import {
  commandRegistry,
  holdContributionNotices,
  keymapRegistry,
  menuPlacement,
  menuRegistry,
  OrderedRegistry,
  visibleItems,
} from './registries';

describe('chord normalisation', () => {
  it.each([
    ['Mod+Shift+P', 'Mod+Shift+p'],
    ['Ctrl+Shift+P', 'Mod+Shift+p'],
    ['Shift+Cmd+p', 'Mod+Shift+p'],
    ['Ctrl+=', 'Mod+='],
    ['Mod++', 'Mod++'],
    ['+', '+'],
    ['Shift+Mod+Tab', 'Mod+Shift+Tab'],
    ['F1', 'F1'],
    ['Alt+Super+X', 'Alt+x'],
    ['Ctrl+Shift+Alt+k', 'Mod+Alt+Shift+k'],
    ['Mod+', 'Mod+'],
  ])('%s → %s', (text, chord) => {
    expect(normalizeChord(text)).toBe(chord);
  });

  it.each([
    [{ key: 'P', ctrlKey: true, shiftKey: true }, 'Mod+Shift+p'],
    [{ key: 'p', metaKey: true, shiftKey: true }, 'Mod+Shift+p'],
    [{ key: '+', ctrlKey: true, shiftKey: true }, 'Mod+Shift++'],
    [{ key: 'Tab', ctrlKey: true, altKey: true }, 'Mod+Alt+Tab'],
    [{}, ''],
  ])('event %o → %s', (event, chord) => {
    expect(chordOfEvent(event)).toBe(chord);
  });
});

describe('key map', () => {
  it('binds Ctrl+S and Mod+s to one chord; the later binding wins and is listed as Mod+s', () => {
    const first = keymapRegistry.register([{ key: 'Ctrl+S', command: 'first' }]);
    keymapRegistry.register([{ key: 'Mod+s', command: 'second' }]);
    expect(keymapRegistry.lookup({ key: 's', ctrlKey: true })?.command).toBe('second');
    expect(keymapRegistry.getBindings().filter((b) => b.key === 'Mod+s')).toHaveLength(1);
    // disposing deletes the chord itself, not a stack of bindings
    first.dispose();
    expect(keymapRegistry.lookup({ key: 's', ctrlKey: true })).toBeUndefined();
  });

  it('Mod++ does not fire for a shifted = on a US layout; Mod+= fires for Ctrl+=', () => {
    const d = keymapRegistry.register([
      { key: 'Mod+=', command: 'inc' },
      { key: 'Mod++', command: 'inc-plus' },
    ]);
    expect(keymapRegistry.lookup({ key: '+', ctrlKey: true, shiftKey: true })).toBeUndefined();
    expect(keymapRegistry.lookup({ key: '=', ctrlKey: true })?.command).toBe('inc');
    expect(keymapRegistry.lookup({ key: '+', ctrlKey: true })?.command).toBe('inc-plus');
    d.dispose();
  });

  it('lists bindings sorted by key and keeps one snapshot between changes', () => {
    const d = keymapRegistry.register([
      { key: 'Mod+Z', command: 'z' },
      { key: 'Mod+A', command: 'a', args: { x: 1 } },
    ]);
    const snapshot = keymapRegistry.getBindings();
    expect(keymapRegistry.getBindings()).toBe(snapshot);
    const keys = snapshot.map((b) => b.key);
    expect(keys.indexOf('Mod+a')).toBeLessThan(keys.indexOf('Mod+z'));
    d.dispose();
    expect(keymapRegistry.getBindings()).not.toBe(snapshot);
  });

  it("finds a command's binding, and its version changes with each change of the bindings", () => {
    const before = keymapRegistry.getVersion();
    const d = keymapRegistry.register([{ key: 'Mod+Shift+Q', command: 'quit-all' }]);
    expect(keymapRegistry.bindingFor('quit-all')?.key).toBe('Mod+Shift+q');
    expect(keymapRegistry.getVersion()).not.toBe(before);
    const bound = keymapRegistry.getVersion();
    d.dispose();
    expect(keymapRegistry.bindingFor('quit-all')).toBeUndefined();
    expect(keymapRegistry.getVersion()).not.toBe(bound);
  });
});

describe('command registry', () => {
  it('rejects an unknown id', async () => {
    await expect(commandRegistry.execute('test.missing')).rejects.toThrow('Command not found: test.missing');
  });

  it('runs a synchronous handler asynchronously and passes its error through', async () => {
    const run = vi.fn(() => {
      throw new Error('bad argument');
    });
    const d = commandRegistry.register({ id: 'test.throws', title: 'T', run });
    const pending = commandRegistry.execute('test.throws', { a: 1 });
    expect(run).not.toHaveBeenCalled();
    await expect(pending).rejects.toThrow('bad argument');
    expect(run).toHaveBeenCalledWith({ a: 1 });
    d.dispose();
  });

  it('keeps a re-registered id in its place; disposing the old registration removes it altogether', () => {
    const ids = () =>
      commandRegistry
        .getCommands()
        .map((c) => c.id)
        .filter((id) => id.startsWith('order.'));
    const first = commandRegistry.register({ id: 'order.a', title: 'A', run: () => 1 });
    const b = commandRegistry.register({ id: 'order.b', title: 'B', run: () => 2 });
    commandRegistry.register({ id: 'order.a', title: 'A2', run: () => 3 });
    expect(ids()).toEqual(['order.a', 'order.b']);
    first.dispose();
    expect(ids()).toEqual(['order.b']);
    commandRegistry.register({ id: 'order.a', title: 'A3', run: () => 4 });
    expect(ids()).toEqual(['order.b', 'order.a']);
    b.dispose();
  });
});

describe('contribution registries', () => {
  it('orders by order (absent = 100), ties in registration order, a repeated id moves to the end', () => {
    const r = new OrderedRegistry<{ id: string; order?: number }>();
    r.register({ id: 'x' });
    r.register({ id: 'y', order: 0 });
    r.register({ id: 'z' });
    r.register({ id: 'x' });
    expect(r.getItems().map((i) => i.id)).toEqual(['y', 'z', 'x']);
  });

  it('replaces in place when asked to', () => {
    const r = new OrderedRegistry<{ id: string; title: string }>(true);
    r.register({ id: 'x', title: '1' });
    r.register({ id: 'y', title: '2' });
    r.register({ id: 'x', title: '3' });
    expect(r.getItems().map((i) => i.title)).toEqual(['3', '2']);
  });

  it("while held, keeps items current and tells each registry's listeners once, when every hold has ended", async () => {
    const sections = new OrderedRegistry<{ id: string }>();
    const views = new OrderedRegistry<{ id: string }>();
    const untouched = new OrderedRegistry<{ id: string }>();
    const told: string[] = [];
    sections.subscribe(() => told.push(`sections: ${sections.getItems().map((i) => i.id)}`));
    views.subscribe(() => told.push(`views: ${views.getItems().map((i) => i.id)}`));
    untouched.subscribe(() => told.push('untouched'));
    let endFirst!: () => void;
    let endSecond!: (reason: unknown) => void;
    holdContributionNotices(new Promise<void>((resolve) => (endFirst = resolve)));
    holdContributionNotices(new Promise<void>((_, reject) => (endSecond = reject)));

    sections.register({ id: 'calendar' });
    const library = views.register({ id: 'library' });
    sections.register({ id: 'timer' });
    views.register({ id: 'discover' });
    library.dispose();
    expect(sections.getItems().map((i) => i.id)).toEqual(['calendar', 'timer']);
    expect(views.getItems().map((i) => i.id)).toEqual(['discover']);

    endFirst();
    await Promise.resolve();
    await Promise.resolve();
    expect(told).toEqual([]);
    // A hold that fails ends too.
    endSecond(new Error('a plugin failed'));
    await vi.waitFor(() => expect(told.length).toBe(2));
    expect(told).toEqual(['sections: calendar,timer', 'views: discover']);

    sections.register({ id: 'after' });
    expect(told.at(-1)).toBe('sections: calendar,timer,after');
  });

  it('hides menu items whose when is false or throws', () => {
    menuRegistry.register('test-surface', [
      { id: 'shown', title: 'Shown', order: 20 },
      { id: 'hidden', title: 'Hidden', when: () => false },
      {
        id: 'broken',
        title: 'Broken',
        when: () => {
          throw new Error('x');
        },
      },
      { id: 'first', title: 'First', order: 10 },
    ]);
    const items = menuRegistry.getItems('test-surface');
    expect(items.map((i) => i.id)).toEqual(['first', 'shown', 'hidden', 'broken']);
    expect(visibleItems(items, {}).map((i) => i.id)).toEqual(['first', 'shown']);
    expect(menuRegistry.getItems('no-such-surface')).toEqual([]);
  });

  it.each([
    ['inside the window', 100, 100, { left: 100, top: 100 }],
    ['near the right edge', 990, 100, { left: 1000 - 224 - 4, top: 100 }],
    ['near the bottom edge', 100, 780, { left: 100, top: 780 - (30 * 3 + 8) }],
    ['a tall menu near the top', 100, 50, { left: 100, top: 50 }],
  ])('places a menu %s', (_name, x, y, place) => {
    expect(menuPlacement(x, y, 3, 1000, 800)).toEqual(place);
  });
});

describe('commands registered by start-up work that comes later', () => {
  it('a command run before the work registers it waits for the work and then runs', async () => {
    let finish!: () => void;
    const work = new Promise<void>((resolve) => (finish = resolve)).then(() => {
      commandRegistry.register({ id: 'test.later.echo', title: 'Echo', run: (x) => `echo ${String(x)}` });
    });
    commandRegistry.registersLater(work);
    const result = commandRegistry.execute('test.later.echo', 'hi');
    finish();
    await expect(result).resolves.toBe('echo hi');
  });

  it('a command the work does not register fails once the work has settled, failed work included', async () => {
    commandRegistry.registersLater(Promise.reject(new Error('a module did not load')));
    await expect(commandRegistry.execute('test.later.never')).rejects.toThrow('Command not found: test.later.never');
  });
});
