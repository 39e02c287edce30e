// Every action of the front end is a command in one registry; key bindings,
// menus, the palette, plugins and the automation channel all run commands by
// id through it. Beside it stand the registries of contributed pieces. All
// live for the whole run and nothing in them is persisted.

import { chordOfEvent, type ChordEvent, normalizeChord } from './chord';

export type CommandAccess = 'read' | 'write-file' | 'write-index' | 'write-meta';

export interface Command {
  id: string;
  title: string;
  access?: CommandAccess;
  params?: string;
  runel?: string;
  run(...args: unknown[]): unknown;
}

export interface Disposable {
  dispose(): void;
}

export class ObservableRegistry<T> {
  private listeners = new Set<() => void>();
  protected snapshot: T[] = [];

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  emit(): void {
    for (const listener of [...this.listeners]) listener();
  }

  getItems = (): T[] => this.snapshot;
}

class CommandRegistry extends ObservableRegistry<Command> {
  private commands = new Map<string, Command>();
  private registeringLater = new Set<Promise<void>>();

  register(command: Command): Disposable {
    this.commands.set(command.id, command);
    this.changed();
    return {
      dispose: () => {
        if (this.commands.delete(command.id)) this.changed();
      },
    };
  }

  async execute(id: string, ...args: unknown[]): Promise<unknown> {
    // Handlers never run inside the caller's turn, synchronous ones included.
    await null;
    let command = this.commands.get(id);
    while (!command && this.registeringLater.size > 0) {
      await Promise.all(this.registeringLater);
      command = this.commands.get(id);
    }
    if (!command) throw new Error(`Command not found: ${id}`);
    return command.run(...args);
  }

  /**
   * Start-up work that registers commands once the first screen is drawn (the plugins, the
   * command modules loaded later): until it settles, running a command it may register waits
   * for it instead of failing.
   */
  registersLater(work: Promise<unknown>): void {
    const pending: Promise<void> = work.then(
      () => void this.registeringLater.delete(pending),
      () => void this.registeringLater.delete(pending),
    );
    this.registeringLater.add(pending);
  }

  has(id: string): boolean {
    return this.commands.has(id);
  }

  /** Moves a registered command to the end of the order (the palette's order). */
  moveToEnd(id: string): void {
    const command = this.commands.get(id);
    if (!command) return;
    this.commands.delete(id);
    this.commands.set(id, command);
    this.changed();
  }

  getCommands = (): Command[] => this.snapshot;

  private changed() {
    this.snapshot = [...this.commands.values()];
    this.emit();
  }
}

export interface Keybinding {
  key: string;
  command: string;
  args?: unknown;
}

class KeymapRegistry extends ObservableRegistry<Keybinding> {
  private bindings = new Map<string, Keybinding>();
  /** The sorted list is made when first asked for: the first locale comparison of a run costs 7-11 ms. */
  private sorted: Keybinding[] | null = null;
  private version = 0;

  register(list: Keybinding[]): Disposable {
    const chords = list.map((binding) => {
      const key = normalizeChord(binding.key);
      this.bindings.set(key, { ...binding, key });
      return key;
    });
    this.changed();
    return {
      dispose: () => {
        for (const chord of chords) this.bindings.delete(chord);
        this.changed();
      },
    };
  }

  lookup(event: ChordEvent): Keybinding | undefined {
    return this.bindings.get(chordOfEvent(event));
  }

  /** The binding of a command, if it has one; its first, in the order they were bound. */
  bindingFor(command: string): Keybinding | undefined {
    for (const binding of this.bindings.values()) if (binding.command === command) return binding;
    return undefined;
  }

  /** Sorted by key; the same list until the bindings change. */
  getBindings = (): Keybinding[] =>
    (this.sorted ??= [...this.bindings.values()].sort((a, b) => a.key.localeCompare(b.key)));

  override getItems = (): Keybinding[] => this.getBindings();

  /** Changes with every change of the bindings, for a view that reads single bindings. */
  getVersion = (): number => this.version;

  private changed() {
    this.sorted = null;
    this.version++;
    this.emit();
  }
}

interface Ordered {
  id: string;
  order?: number;
}

const byOrder = <T extends Ordered>(items: T[]): T[] =>
  items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => (a.item.order ?? 100) - (b.item.order ?? 100) || a.index - b.index)
    .map(({ item }) => item);

// While held, the contribution registries keep their items current but tell their listeners (the
// frame's bars and side bars) only when the hold ends, all in one go: the plugins' rail buttons,
// sections and status items starting one after another drew the whole window again for each.
let holds = 0;
const heldBack = new Set<ObservableRegistry<unknown>>();

/**
 * Holds the frame's notices of contributions (sections, views, settings pages, status items)
 * until `until` settles; the items are current all the while for code that reads them.
 */
export function holdContributionNotices(until: Promise<unknown>): void {
  holds++;
  const release = () => {
    if (--holds > 0) return;
    const held = [...heldBack];
    heldBack.clear();
    for (const registry of held) registry.emit();
  };
  until.then(release, release);
}

/** Keyed by id; a repeated id is removed and appended again (or replaced in place). */
export class OrderedRegistry<T extends Ordered> extends ObservableRegistry<T> {
  private entries: T[] = [];

  constructor(private readonly replaceInPlace = false) {
    super();
  }

  register(item: T): Disposable {
    const at = this.entries.findIndex((e) => e.id === item.id);
    if (at >= 0 && this.replaceInPlace) this.entries[at] = item;
    else {
      if (at >= 0) this.entries.splice(at, 1);
      this.entries.push(item);
    }
    this.changed();
    return {
      dispose: () => {
        const index = this.entries.findIndex((e) => e.id === item.id);
        if (index < 0) return;
        this.entries.splice(index, 1);
        this.changed();
      },
    };
  }

  private changed() {
    this.snapshot = byOrder(this.entries);
    if (holds > 0) heldBack.add(this as ObservableRegistry<unknown>);
    else this.emit();
  }
}

export interface ThemeTokens {
  mode: 'light' | 'dark';
  fontSize: number;
  uiFontSize: number;
  textColor: string;
  bgColor: string;
  sidebarBg: string;
  borderColor: string;
  linkColor: string;
  hoverBg: string;
  cssVar(name: string): string;
}

export interface MountContext {
  readonly theme: ThemeTokens;
  onThemeChange(callback: (tokens: ThemeTokens) => void): Disposable;
}

export type MountFn = (element: HTMLElement, context: MountContext) => void | (() => void);

export interface Section {
  id: string;
  title: string;
  order?: number;
  view?: string;
  defaultCollapsed?: boolean;
  mount: MountFn;
}

export interface ViewAction {
  id: string;
  title: string;
  icon?: string;
  command: string;
  order?: number;
}

export interface ActivityView {
  id: string;
  title: string;
  icon?: string;
  order?: number;
  badge?: string;
  actions?: ViewAction[];
}

export interface StatusItem {
  id: string;
  text: string;
  title?: string;
  command?: string;
  order?: number;
}

export interface SettingsPage {
  id: string;
  title: string;
  icon?: string;
  order?: number;
  mount: MountFn;
  pluginId?: string;
}

export interface MenuItem {
  id: string;
  title: string;
  icon?: string;
  command?: string;
  args?(context: unknown): unknown;
  when?(context: unknown): boolean;
  order?: number;
  separatorBefore?: boolean;
  danger?: boolean;
  submenu?(context: unknown): MenuItem[];
}

// One empty list, so that views comparing snapshots see no change.
const NO_ITEMS: MenuItem[] = [];

class MenuRegistry extends ObservableRegistry<MenuItem> {
  private surfaces = new Map<string, MenuItem[]>();
  private snapshots = new Map<string, MenuItem[]>();

  register(surface: string, items: MenuItem[]): Disposable {
    const list = this.surfaces.get(surface) ?? [];
    for (const item of items) {
      const at = list.findIndex((e) => e.id === item.id);
      if (at >= 0) list[at] = item;
      else list.push(item);
    }
    this.surfaces.set(surface, list);
    this.changed(surface);
    const ids = new Set(items.map((i) => i.id));
    return {
      dispose: () => {
        const current = this.surfaces.get(surface);
        if (!current) return;
        this.surfaces.set(
          surface,
          current.filter((i) => !ids.has(i.id)),
        );
        this.changed(surface);
      },
    };
  }

  getItems = (surface?: string): MenuItem[] => (surface ? this.snapshots.get(surface) : undefined) ?? NO_ITEMS;

  getSurfaces = (): string[] => [...this.surfaces.keys()];

  private changed(surface: string) {
    this.snapshots.set(surface, byOrder(this.surfaces.get(surface) ?? []));
    this.emit();
  }
}

export interface CompletionItem {
  label: string;
  detail?: string;
  insert?: string;
}

export interface CompletionProvider {
  trigger: string;
  provide(query: string): CompletionItem[] | Promise<CompletionItem[]>;
}

class CompletionRegistry extends ObservableRegistry<CompletionProvider> {
  register(provider: CompletionProvider): Disposable {
    if (!this.snapshot.includes(provider)) {
      this.snapshot = [...this.snapshot, provider];
      this.emit();
    }
    return {
      dispose: () => {
        if (!this.snapshot.includes(provider)) return;
        this.snapshot = this.snapshot.filter((p) => p !== provider);
        this.emit();
      },
    };
  }
}

export const commandRegistry = new CommandRegistry();
export const keymapRegistry = new KeymapRegistry();
export const sectionRegistry = new OrderedRegistry<Section>();
export const secondarySectionRegistry = new OrderedRegistry<Section>();
export const panelSectionRegistry = new OrderedRegistry<Section>();
export const viewRegistry = new OrderedRegistry<ActivityView>();
export const settingsPanelRegistry = new OrderedRegistry<SettingsPage>();
export const statusItemRegistry = new OrderedRegistry<StatusItem>(true);
export const menuRegistry = new MenuRegistry();
export const completionRegistry = new CompletionRegistry();

// ----- the one context menu -----

export interface ContextMenuState {
  surface: string;
  context: unknown;
  x: number;
  y: number;
}

interface PointerEventLike {
  preventDefault(): void;
  stopPropagation(): void;
  clientX: number;
  clientY: number;
}

let menuState: ContextMenuState | null = null;
const menuListeners = new Set<() => void>();

export const contextMenu = {
  open(event: PointerEventLike, surface: string, context: unknown): void {
    event.preventDefault();
    event.stopPropagation();
    menuState = { surface, context, x: event.clientX, y: event.clientY };
    menuListeners.forEach((l) => l());
  },
  close(): void {
    if (!menuState) return;
    menuState = null;
    menuListeners.forEach((l) => l());
  },
  getState: (): ContextMenuState | null => menuState,
  subscribe(listener: () => void): () => void {
    menuListeners.add(listener);
    return () => menuListeners.delete(listener);
  },
};

/** The items of a surface that `when` shows; a throwing `when` hides its item. */
export function visibleItems(items: MenuItem[], context: unknown): MenuItem[] {
  return items.filter((item) => {
    if (!item.when) return true;
    try {
      return item.when(context);
    } catch {
      return false;
    }
  });
}

export const MENU_WIDTH = 224;
export const MENU_ROW_HEIGHT = 30;
const MENU_MARGIN = 4;

/** Where a menu of `count` rows opened at (x, y) stands so that it stays inside the window. */
export function menuPlacement(
  x: number,
  y: number,
  count: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const height = MENU_ROW_HEIGHT * count + 8;
  const left = Math.min(x, windowWidth - MENU_WIDTH - MENU_MARGIN);
  const top = y + height > windowHeight ? Math.max(MENU_MARGIN, y - height) : y;
  return { left, top };
}
