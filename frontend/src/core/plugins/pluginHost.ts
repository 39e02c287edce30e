// Keeps the known plugins, activates the enabled ones with a context of their
// own, and removes exactly what a plugin contributed when it is switched off.
// A plugin's failure stays with that plugin.

import {
  dialogs,
  makeSettingsApi,
  notifications,
  onThemeChange,
  pluginSettingsStore,
  readThemeTokens,
  showPanel,
  showView,
  workspace,
} from '../host/hostServices';
import type { KeyValueStore } from '../channel/kvStore';
import {
  type ActivityView,
  type Command,
  commandRegistry,
  completionRegistry,
  type CompletionProvider,
  contextMenu,
  type Disposable,
  type Keybinding,
  keymapRegistry,
  type MenuItem,
  menuRegistry,
  panelSectionRegistry,
  secondarySectionRegistry,
  type Section,
  sectionRegistry,
  type SettingsPage,
  settingsPanelRegistry,
  type StatusItem,
  statusItemRegistry,
  viewRegistry,
} from '../registries/registries';

export interface PluginDefinition {
  id: string;
  name: string;
  description?: string;
  icon?: string;
  version?: string;
  badge?: string;
  source?: 'local';
  activate(context: PluginContext): void | Promise<void>;
  deactivate?(): void;
  alwaysOn?: boolean;
  defaultEnabled?: boolean;
}

export interface CommandListing {
  id: string;
  title: string;
  access: string;
  params?: string;
  runel?: string;
}

export function listCommands(): CommandListing[] {
  return commandRegistry.getCommands().map((c) => ({
    id: c.id,
    title: c.title,
    access: c.access ?? 'read',
    ...(c.params !== undefined ? { params: c.params } : {}),
    ...(c.runel !== undefined ? { runel: c.runel } : {}),
  }));
}

export function createPluginContext(pluginId: string) {
  const subscriptions: Disposable[] = [];
  const keep = (d: Disposable) => {
    subscriptions.push(d);
    return d;
  };
  const settings = makeSettingsApi(pluginId);
  return {
    pluginId,
    sidebar: { registerSection: (section: Section) => keep(sectionRegistry.register(section)) },
    views: {
      registerView: (view: ActivityView) => keep(viewRegistry.register(view)),
      show: (viewId: string) => showView(viewId),
    },
    commands: {
      register: (command: Command) => keep(commandRegistry.register(command)),
      execute: (id: string, ...args: unknown[]) => commandRegistry.execute(id, ...args),
      list: listCommands,
    },
    secondary: { registerSection: (section: Section) => keep(secondarySectionRegistry.register(section)) },
    panel: {
      registerSection: (section: Section) => keep(panelSectionRegistry.register(section)),
      show: (sectionId: string) => showPanel(sectionId),
    },
    menus: {
      register: (surface: string, items: MenuItem[]) => keep(menuRegistry.register(surface, items)),
      open: contextMenu.open,
    },
    keybindings: { register: (list: Keybinding[]) => keep(keymapRegistry.register(list)) },
    editor: { registerCompletions: (provider: CompletionProvider) => keep(completionRegistry.register(provider)) },
    statusBar: { registerItem: (item: StatusItem) => keep(statusItemRegistry.register(item)) },
    workspace,
    settings: {
      get: settings.get,
      set: settings.set,
      registerPanel: (page: SettingsPage) => keep(settingsPanelRegistry.register({ ...page, pluginId })),
    },
    notifications,
    dialogs,
    theme: { tokens: readThemeTokens, onChange: onThemeChange },
    subscriptions,
  };
}

export type PluginContext = ReturnType<typeof createPluginContext>;

const ENABLED_PREFIX = '@host/enabled:';

function disposeAll(context: PluginContext, onError: (err: unknown) => void): void {
  for (const subscription of context.subscriptions.slice().reverse()) {
    try {
      subscription.dispose();
    } catch (err) {
      onError(err);
    }
  }
  context.subscriptions.length = 0;
}

export class PluginHost {
  private known = new Map<string, PluginDefinition>();
  private active = new Map<string, { definition: PluginDefinition; context: PluginContext }>();
  private activeIds: string[] = [];
  private listeners = new Set<() => void>();
  /** Activations that returned a promise and have not settled yet. */
  private activating = new Set<Promise<void>>();
  private flagsAhead = new Map<string, Promise<boolean>>();

  constructor(private readonly openStore: () => Promise<KeyValueStore> = pluginSettingsStore) {}

  register(definition: PluginDefinition): void {
    this.known.set(definition.id, definition);
  }

  unregister(id: string): void {
    this.deactivate(id);
    this.known.delete(id);
    this.notify();
  }

  /**
   * Activates every known plugin that is on, in the order they were registered. Their flags are
   * read all at once: read one after another, each waited for its answer behind the start-up's
   * work, and the plugins' panels came onto the first screen one at a time. A flag that cannot
   * be read leaves its plugin off and the others on; the call then fails with its error.
   */
  async activateEnabled(): Promise<void> {
    const definitions = [...this.known.values()];
    const flags = await Promise.allSettled(
      definitions.map((definition) => (definition.alwaysOn ? true : this.takeFlag(definition))),
    );
    definitions.forEach((definition, i) => {
      const flag = flags[i];
      if (flag.status === 'fulfilled' && flag.value) this.activate(definition);
    });
    this.notify();
    const failed = flags.find((flag) => flag.status === 'rejected');
    if (failed) throw failed.reason;
  }

  /**
   * Starts reading the known plugins' flags for an activation that comes later: at start-up the
   * plugins start once the first screen is drawn, and their flags are in by then.
   */
  readFlagsAhead(): void {
    for (const definition of this.known.values()) {
      if (definition.alwaysOn || this.flagsAhead.has(definition.id)) continue;
      const flag = this.isEnabled(definition);
      flag.catch(() => {});
      this.flagsAhead.set(definition.id, flag);
    }
  }

  async setEnabled(id: string, on: boolean): Promise<void> {
    this.flagsAhead.delete(id);
    const definition = this.known.get(id);
    if (!definition) return;
    if (!on && definition.alwaysOn) return;
    if (on) this.activate(definition);
    else this.deactivate(id);
    this.notify();
    const store = await this.openStore();
    await store.set(ENABLED_PREFIX + id, on);
  }

  isActive = (id: string): boolean => this.active.has(id);
  knownPlugins = (): PluginDefinition[] => [...this.known.values()];
  getActiveIds = (): string[] => this.activeIds;
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The flag read ahead for `definition`, once; else read now. */
  private takeFlag(definition: PluginDefinition): Promise<boolean> {
    const ahead = this.flagsAhead.get(definition.id);
    this.flagsAhead.delete(definition.id);
    return ahead ?? this.isEnabled(definition);
  }

  private async isEnabled(definition: PluginDefinition): Promise<boolean> {
    const flag = await (await this.openStore()).get(ENABLED_PREFIX + definition.id);
    if (typeof flag === 'boolean') return flag;
    return definition.defaultEnabled !== false;
  }

  /** Settles once every activation begun so far has finished, a failed one included. */
  whenActivationsSettled(): Promise<void> {
    return Promise.all([...this.activating]).then(() => {});
  }

  private activate(definition: PluginDefinition): void {
    if (this.active.has(definition.id)) return;
    const context = createPluginContext(definition.id);
    this.active.set(definition.id, { definition, context });
    const fail = (err: unknown) => {
      console.error(`Failed to activate plugin ${definition.id}`, err);
      disposeAll(context, () => {});
      if (this.active.get(definition.id)?.context === context) {
        this.active.delete(definition.id);
        this.notify();
      }
    };
    try {
      const result = definition.activate(context);
      if (result && typeof (result as Promise<void>).then === 'function') {
        const settled = (result as Promise<void>).catch(fail);
        this.activating.add(settled);
        void settled.then(() => this.activating.delete(settled));
      }
    } catch (err) {
      fail(err);
    }
  }

  private deactivate(id: string): void {
    const entry = this.active.get(id);
    if (!entry) return;
    this.active.delete(id);
    disposeAll(entry.context, (err) => console.error(`dispose failed for ${id}`, err));
    try {
      entry.definition.deactivate?.();
    } catch (err) {
      console.error(`deactivate failed for ${id}`, err);
    }
  }

  private notify(): void {
    this.activeIds = [...this.active.keys()].sort();
    for (const listener of [...this.listeners]) listener();
  }
}

export const pluginHost = new PluginHost();

export function pluginCommands(host: PluginHost = pluginHost): Command[] {
  return [
    {
      id: 'kova.core.listPlugins',
      title: 'Developer: List Plugins',
      access: 'read',
      run: () =>
        JSON.stringify(
          host.knownPlugins().map((p) => ({
            id: p.id,
            name: p.name,
            enabled: host.isActive(p.id),
            ...(p.alwaysOn ? { alwaysOn: true } : {}),
          })),
          null,
          1,
        ),
    },
    {
      id: 'kova.core.setPluginEnabled',
      title: 'Plugins: Enable / Disable',
      access: 'write-meta',
      params: '{id, on}',
      async run(args: unknown) {
        const { id, on } = (args ?? {}) as { id?: unknown; on?: unknown };
        if (typeof id !== 'string' || !id || typeof on !== 'boolean')
          throw new Error('setPluginEnabled requires {id, on}');
        const definition = host.knownPlugins().find((p) => p.id === id);
        if (!definition) throw new Error(`unknown plugin '${id}' — see kova.core.listPlugins`);
        if (!on && definition.alwaysOn) throw new Error(`'${id}' is a core plugin and cannot be disabled`);
        await host.setEnabled(id, on);
        return `${id} → ${on ? 'enabled' : 'disabled'}`;
      },
    },
  ];
}
