// The page's two channels to the window shell: command calls through the
// `kova` script-message handler, and events through the bridge object that the
// shell injects. Both are looked up at each call, never cached, so a page
// loaded outside the shell fails per call with a clear text.

import type {
  BackendCommandArgs,
  BackendCommandName,
  BackendCommandReply,
  NoArgs,
  PluginCommandName,
} from './commandTypes';

export type CommandArgs = Record<string, unknown>;

export interface CommandMessage {
  cmd: string;
  args: CommandArgs;
}

/** The shell's script-message handler; its reply promise carries the command's JSON reply. */
export interface CommandHandler {
  postMessage(message: CommandMessage): Promise<unknown>;
}

/** The object the shell's bridge script puts at `window.__kovaBridge`. */
export interface EventBridge {
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

interface ShellGlobals {
  webkit?: { messageHandlers?: { kova?: CommandHandler } };
  __kovaBridge?: EventBridge;
}

export const NO_COMMAND_CHANNEL = 'The window shell is not available: window.webkit.messageHandlers.kova is missing';
export const NO_EVENT_BRIDGE = 'The window shell is not available: window.__kovaBridge is missing';

const shellGlobals = (): ShellGlobals => globalThis as ShellGlobals;

function commandHandler(): CommandHandler | undefined {
  return shellGlobals().webkit?.messageHandlers?.kova;
}

/** True when the page runs inside the window shell (not in a plain browser). */
export function isInsideShell(): boolean {
  return commandHandler() !== undefined;
}

type ArgsParam<C extends BackendCommandName> =
  BackendCommandArgs<C> extends NoArgs ? [args?: NoArgs] : [args: BackendCommandArgs<C>];

/**
 * Calls a command. Resolves with its JSON reply; rejects with the back end's
 * error text unchanged.
 */
/** The most levels of arrays and objects a command message may hold (the back end's own limit). */
export const MAX_ARGUMENT_DEPTH = 128;

function nestedDeeperThan(value: unknown, limit: number): boolean {
  // Iterative: a deep value must not overflow the page's own stack either.
  // Only containers are stacked, so a long list of numbers or texts costs one pass and no copies.
  const isContainer = (v: unknown): v is object => v !== null && typeof v === 'object';
  if (!isContainer(value)) return false;
  const stack: [object, number][] = [[value, 1]];
  while (stack.length > 0) {
    const [item, depth] = stack.pop()!;
    if (depth > limit) return true;
    const children: Iterable<unknown> = Array.isArray(item) ? item : Object.values(item);
    for (const child of children) if (isContainer(child)) stack.push([child, depth + 1]);
  }
  return false;
}

export function invoke<C extends BackendCommandName>(cmd: C, ...args: ArgsParam<C>): Promise<BackendCommandReply<C>>;
export function invoke<T = unknown>(cmd: PluginCommandName, args?: CommandArgs): Promise<T>;
export async function invoke(cmd: string, args: CommandArgs = {}): Promise<unknown> {
  const handler = commandHandler();
  if (!handler) throw new Error(NO_COMMAND_CHANNEL);
  // Past some depth the web view never delivers a message (and never answers it); the back end
  // refuses more than this many levels anyway, so say so here.
  if (nestedDeeperThan(args, MAX_ARGUMENT_DEPTH)) {
    throw new Error(`invalid args for command \`${cmd}\`: nested deeper than ${MAX_ARGUMENT_DEPTH} levels`);
  }
  // Called as a method: the handler rejects a detached postMessage.
  return handler.postMessage({ cmd, args });
}

export function invokePlugin<T = unknown>(plugin: string, command: string, args: CommandArgs = {}): Promise<T> {
  return invoke<T>(`plugin:${plugin}|${command}`, args);
}

/**
 * Subscribes to a shell event. Resolves with a function that ends the
 * subscription; calling it again does nothing.
 */
export async function listen<P = unknown>(event: string, handler: (payload: P) => void): Promise<() => void> {
  const bridge = shellGlobals().__kovaBridge;
  if (!bridge) throw new Error(NO_EVENT_BRIDGE);
  const id = bridge.listen(event, handler as (payload: unknown) => void);
  let subscribed = true;
  return () => {
    if (!subscribed) return;
    subscribed = false;
    bridge.unlisten(id);
  };
}
