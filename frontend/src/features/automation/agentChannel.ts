// The automation channel's page side: one command line in, one reply line out, through
// the command registry; and the mirrors that send the page's errors to the back end's log.

import { invoke, listen } from '../../core/channel/ipc';
import { commandRegistry } from '../../core/registries/registries';

interface AgentGlobals {
  __kovaAgentExecute?: (line: string) => Promise<string>;
  __kovaAgentUnlisten?: (() => void) | null;
  __kovaAgentMirrorsInstalled?: boolean;
}

const globals = () => globalThis as unknown as AgentGlobals;

export const REPLY_LIMIT = 1_000_000;
const WINDOW_ERROR_LIMIT = 4000;
const RETRY_MS = 500;
const RETRIES = 3;

export const escapeLineBreaks = (text: string) => text.replace(/\r\n|\r|\n|\u2028|\u2029/g, '\\n');

export function errorText(err: unknown): string {
  if (err instanceof Error) return `${err.name}: ${err.message}`;
  return String(err);
}

function send(cmd: 'agent_log', args: { kind: string; msg: string }): void;
function send(cmd: 'agent_reply', args: { conn: number; msg: string }): void;
function send(cmd: 'agent_ready'): void;
function send(cmd: 'agent_log' | 'agent_reply' | 'agent_ready', args?: Record<string, unknown>): void {
  try {
    const escaped = args && typeof args.msg === 'string' ? { ...args, msg: escapeLineBreaks(args.msg) } : (args ?? {});
    (invoke as (c: string, a: unknown) => Promise<unknown>)(cmd, escaped).catch(() => {});
  } catch {
    // a failing back end never disturbs the page
  }
}

export interface CommandLine {
  id: string;
  rest: string;
}

export function splitCommandLine(line: string): CommandLine {
  const space = line.indexOf(' ');
  return space < 0 ? { id: line, rest: '' } : { id: line.slice(0, space), rest: line.slice(space + 1).trim() };
}

/** The payload's connection number, when it leads the payload, and the command line. */
export function splitPayload(payload: string): { conn: number | null; line: string } {
  const trimmed = payload.trim();
  const m = /^(\d+) ([\s\S]*)$/.exec(trimmed);
  return m ? { conn: Number(m[1]), line: m[2].trim() } : { conn: null, line: trimmed };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function runAgentCommandLine(line: string): Promise<string> {
  const { id, rest } = splitCommandLine(line);
  let args: unknown;
  if (rest) {
    try {
      args = JSON.parse(rest);
    } catch (err) {
      return `bad args for ${id} (want JSON): ${errorText(err)}`;
    }
  }
  for (let attempt = 0; ; attempt++) {
    try {
      const result = await (rest ? commandRegistry.execute(id, args) : commandRegistry.execute(id));
      const reply = result === undefined ? `executed ${id}` : `executed ${id} → ${JSON.stringify(result)}`;
      return reply.slice(0, REPLY_LIMIT);
    } catch (err) {
      const text = errorText(err);
      if (text.includes('not found') && attempt < RETRIES) {
        await sleep(RETRY_MS);
        continue;
      }
      return `failed ${id}: ${text}`;
    }
  }
}

export function installErrorMirrors(): void {
  const g = globals();
  if (g.__kovaAgentMirrorsInstalled) return;
  g.__kovaAgentMirrorsInstalled = true;
  window.addEventListener('unhandledrejection', (e: PromiseRejectionEvent) => {
    const reason: unknown = e.reason;
    const stack = reason instanceof Error ? reason.stack : undefined;
    send('agent_log', { kind: 'unhandledrejection', msg: stack ? String(stack) : String(reason) });
  });
  window.addEventListener('error', (e: ErrorEvent) => {
    let msg = String(e.message);
    if (e.filename) msg += ` @${e.filename}:${e.lineno}:${e.colno}`;
    const stack = (e.error as Error | undefined)?.stack;
    if (stack) msg += `\n${stack}`;
    send('agent_log', { kind: 'window.error', msg: msg.slice(0, WINDOW_ERROR_LIMIT) });
  });
  const previous = console.error.bind(console);
  console.error = (...args: unknown[]) => {
    previous(...args);
    send('agent_log', {
      kind: 'console.error',
      msg: args.map((a) => (a instanceof Error ? errorText(a) : String(a))).join(' '),
    });
  };
}

export function installAgentChannel(): void {
  installErrorMirrors();
  const g = globals();
  if (g.__kovaAgentUnlisten) {
    g.__kovaAgentUnlisten();
    g.__kovaAgentUnlisten = null;
  }
  g.__kovaAgentExecute = runAgentCommandLine;
  void listen<unknown>('agent://command', (payload) => {
    const text = typeof payload === 'string' ? payload.trim() : '';
    if (!text) return;
    const { conn, line } = splitPayload(text);
    void runAgentCommandLine(line).then((reply) => {
      send('agent_log', { kind: 'command', msg: reply });
      if (conn !== null) send('agent_reply', { conn, msg: reply });
    });
  }).then((stop) => {
    g.__kovaAgentUnlisten = stop;
    send('agent_ready');
  });
}
