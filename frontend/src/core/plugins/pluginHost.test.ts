import { describe, expect, it, vi } from 'vitest';
import { memoryStore } from '../../test/memoryStore';
import { type PluginDefinition, pluginCommands, PluginHost } from './pluginHost';
import { commandRegistry, keymapRegistry } from '../registries/registries';

function hostWith(flags: Record<string, unknown> = {}) {
  const store = memoryStore(flags);
  return { host: new PluginHost(store.open), store };
}

const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

describe('plugin host', () => {
  it('activates by flag, else by defaultEnabled; a non-boolean flag counts as absent', async () => {
    const { host } = hostWith({ '@host/enabled:off': false, '@host/enabled:odd': 'yes', '@host/enabled:on': true });
    for (const [id, defaultEnabled] of [
      ['off', true],
      ['odd', undefined],
      ['on', false],
      ['ai', false],
    ] as const) {
      host.register({ id, name: id, defaultEnabled, activate() {} });
    }
    await host.activateEnabled();
    expect(host.getActiveIds()).toEqual(['odd', 'on']);
  });

  it('tells when the activations that load code of their own have settled, a failed one included', async () => {
    const { host } = hostWith();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let finishSlow!: () => void;
    let failLate!: (err: Error) => void;
    host.register({ id: 'quick', name: 'quick', alwaysOn: true, activate() {} });
    host.register({
      id: 'slow',
      name: 'slow',
      alwaysOn: true,
      activate: () => new Promise<void>((r) => (finishSlow = r)),
    });
    host.register({
      id: 'late',
      name: 'late',
      alwaysOn: true,
      activate: () => new Promise<void>((_, f) => (failLate = f)),
    });
    await host.activateEnabled();
    let settled = false;
    void host.whenActivationsSettled().then(() => (settled = true));
    finishSlow();
    await settle();
    expect(settled).toBe(false);
    failLate(new Error('no code'));
    await settle();
    expect(settled).toBe(true);
    expect(host.getActiveIds()).toEqual(['quick', 'slow']);
    await expect(host.whenActivationsSettled()).resolves.toBeUndefined();
    vi.restoreAllMocks();
  });

  it('reads every flag at once, activates in registration order, and a flag it cannot read leaves only that plugin off', async () => {
    const store = memoryStore();
    const asked: { key: string; answer: (value: unknown) => void; fail: (err: Error) => void }[] = [];
    store.get = (key) =>
      new Promise((answer, fail) => asked.push({ key, answer: answer as (value: unknown) => void, fail }));
    const host = new PluginHost(store.open);
    const order: string[] = [];
    for (const id of ['first', 'unreadable', 'last'])
      host.register({ id, name: id, activate: () => void order.push(id) });
    const activation = host.activateEnabled();
    await settle();
    expect(asked.map((a) => a.key)).toEqual(['@host/enabled:first', '@host/enabled:unreadable', '@host/enabled:last']);
    asked[2].answer(true);
    asked[1].fail(new Error('store gone'));
    asked[0].answer(undefined);
    await expect(activation).rejects.toThrow('store gone');
    expect(order).toEqual(['first', 'last']);
    expect(host.getActiveIds()).toEqual(['first', 'last']);
  });

  it('flags read ahead serve the later activation once; a switch made in between wins', async () => {
    const store = memoryStore({ '@host/enabled:a': true, '@host/enabled:b': false, '@host/enabled:c': true });
    const get = store.get;
    const asked: string[] = [];
    store.get = (key) => {
      asked.push(key);
      return get(key);
    };
    const host = new PluginHost(store.open);
    for (const id of ['a', 'b', 'c']) host.register({ id, name: id, activate() {} });
    host.register({ id: 'core', name: 'core', alwaysOn: true, activate() {} });
    host.readFlagsAhead();
    await settle();
    expect(asked).toEqual(['@host/enabled:a', '@host/enabled:b', '@host/enabled:c']);
    await host.setEnabled('c', false);
    await host.activateEnabled();
    expect(asked).toEqual(['@host/enabled:a', '@host/enabled:b', '@host/enabled:c', '@host/enabled:c']);
    expect(host.getActiveIds()).toEqual(['a', 'core']);
    await host.activateEnabled();
    expect(asked.length).toBe(7);
  });

  it('a plugin that throws in activate leaves nothing behind and is not active', async () => {
    const { host } = hostWith();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.register({
      id: 'broken',
      name: 'Broken',
      activate(ctx) {
        ctx.commands.register({ id: 'broken.cmd', title: 'B', run: () => 1 });
        ctx.keybindings.register([{ key: 'Mod+Alt+K', command: 'broken.cmd' }]);
        throw new Error('boom');
      },
    });
    await host.activateEnabled();
    expect(host.isActive('broken')).toBe(false);
    expect(commandRegistry.has('broken.cmd')).toBe(false);
    expect(keymapRegistry.lookup({ key: 'k', ctrlKey: true, altKey: true })).toBeUndefined();
    expect(error).toHaveBeenCalledWith('Failed to activate plugin broken', expect.any(Error));
  });

  it('a late rejection of an older activation leaves the newer one active', async () => {
    const { host } = hostWith();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const rejections: ((err: Error) => void)[] = [];
    host.register({
      id: 'slow',
      name: 'Slow',
      activate: () => new Promise<void>((_resolve, reject) => rejections.push(reject)),
    });
    await host.setEnabled('slow', true);
    await host.setEnabled('slow', false);
    await host.setEnabled('slow', true);
    rejections[0](new Error('late'));
    await settle();
    expect(host.isActive('slow')).toBe(true);
  });

  it('disposes subscriptions in reverse order and goes on past a throwing one', async () => {
    const { host, store } = hostWith();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const order: string[] = [];
    const plugin: PluginDefinition = {
      id: 'p',
      name: 'P',
      activate(ctx) {
        ctx.subscriptions.push({ dispose: () => order.push('view') });
        ctx.subscriptions.push({
          dispose: () => {
            order.push('broken');
            throw new Error('x');
          },
        });
        ctx.subscriptions.push({ dispose: () => order.push('section') });
      },
      deactivate: () => order.push('deactivate'),
    };
    host.register(plugin);
    await host.setEnabled('p', true);
    await host.setEnabled('p', false);
    expect(order).toEqual(['section', 'broken', 'view', 'deactivate']);
    expect(error).toHaveBeenCalledWith('dispose failed for p', expect.any(Error));
    expect(store.data.get('@host/enabled:p')).toBe(false);
  });

  it('setEnabled of an unknown id, or switching off an always-on plugin, writes nothing', async () => {
    const { host, store } = hostWith();
    host.register({ id: 'core', name: 'Core', alwaysOn: true, activate() {} });
    await host.activateEnabled();
    await host.setEnabled('nope', true);
    await host.setEnabled('core', false);
    expect(store.sets).toEqual([]);
    expect(host.isActive('core')).toBe(true);
  });
});

describe('plugin commands', () => {
  const { host } = hostWith();
  host.register({ id: 'kova.calendar', name: 'Calendar', activate() {} });
  host.register({ id: 'core', name: 'Core', alwaysOn: true, activate() {} });
  const [list, setEnabled] = pluginCommands(host);

  it.each([
    [{}, 'setPluginEnabled requires {id, on}'],
    [{ id: 'kova.calendar', on: 'yes' }, 'setPluginEnabled requires {id, on}'],
    [{ id: 'nope', on: true }, "unknown plugin 'nope' — see kova.core.listPlugins"],
    [{ id: 'core', on: false }, "'core' is a core plugin and cannot be disabled"],
  ])('setPluginEnabled %o fails with %s', async (args, message) => {
    await expect(Promise.resolve().then(() => setEnabled.run(args))).rejects.toThrow(message);
  });

  it('answers with the id and the new state, and lists the plugins as indented JSON', async () => {
    expect(await setEnabled.run({ id: 'kova.calendar', on: true })).toBe('kova.calendar → enabled');
    expect(JSON.parse(list.run() as string)).toEqual([
      { id: 'kova.calendar', name: 'Calendar', enabled: true },
      { id: 'core', name: 'Core', enabled: false, alwaysOn: true },
    ]);
    expect(list.run()).toContain('\n  "id"');
  });
});
