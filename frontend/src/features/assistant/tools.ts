// The model's tool calls: kova-action fences, the catalogue of commands it is offered,
// the runner with its checks, the result message, the confirmation text, the display of
// fences in the chat and the compaction of old tool traffic.

import type { AssistantMemory } from './memory';
import { MEMORY_STEWARDSHIP } from './memory';
import type { ToolCall, ToolResult } from './toolTypes';

export type { ToolCall, ToolResult };

export const OPEN_MARKER = '```kova-action';

export const HIDDEN_FROM_TOOLS = new Set([
  'kova.ai.focus',
  'kova.ai.newChat',
  'kova.ai.ask',
  'kova.ai.openConversation',
  'kova.ai.deleteConversation',
  'kova.ai.summarizeDoc',
  'kova.ai.findTensions',
  'kova.ai.suggestTagsLinks',
  'kova.ai.analyzeGraph',
]);

/** Synthetic pointer and key input is for an outside driver, never for the model. */
const hiddenFromModel = (id: string) => HIDDEN_FROM_TOOLS.has(id) || id.startsWith('kova.agent.');

export const ALWAYS_ALLOWED_WRITES = new Set([
  'kova.core.newDraft',
  'kova.canvas.create',
  'kova.core.toggleTheme',
  'kova.core.fontSizeIncrease',
  'kova.core.fontSizeDecrease',
  'kova.core.fontSizeReset',
  'kova.core.setSetting',
]);

/**
 * Commands that replace the system clipboard. They change nothing stored, but what the user
 * copied is theirs, and a model that could swap it unasked could swap a command line the user
 * is about to paste; so the assistant asks before each, as for a write.
 */
export const CLIPBOARD_WRITES = new Set([
  'kova.core.copyPath',
  'kova.core.copySelection',
  'kova.core.copyLinkTarget',
  'kova.discover.copyLink',
]);

export interface ActionFence {
  start: number;
  end: number;
  body: string;
  closed: boolean;
}

const isBareOpening = (line: string) => /^[ \t]*```kova-action[ \t]*$/.test(line);
const endsWithOpening = (line: string) => /```kova-action[ \t]*$/.test(line);
const isClosing = (line: string) => /^[ \t]*```/.test(line);

export function findActionFences(reply: string): ActionFence[] {
  const lines = reply.split('\n');
  const starts: number[] = [];
  let at = 0;
  for (const line of lines) {
    starts.push(at);
    at += line.length + 1;
  }
  const fences: ActionFence[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (!isBareOpening(line) && !endsWithOpening(line)) {
      i += 1;
      continue;
    }
    const start = isBareOpening(line) ? starts[i] : starts[i] + line.lastIndexOf(OPEN_MARKER);
    const body: string[] = [];
    let j = i + 1;
    let fence: ActionFence | null = null;
    for (; j < lines.length; j++) {
      if (isBareOpening(lines[j])) {
        fence = { start, end: starts[j], body: body.join('\n'), closed: true };
        break;
      }
      if (isClosing(lines[j])) {
        fence = {
          start,
          end: Math.min(reply.length, starts[j] + lines[j].length + 1),
          body: body.join('\n'),
          closed: true,
        };
        j += 1;
        break;
      }
      body.push(lines[j]);
    }
    fences.push(fence ?? { start, end: reply.length, body: body.join('\n'), closed: false });
    i = j;
  }
  return fences;
}

function parseCall(body: string): ToolCall | null {
  try {
    const value = JSON.parse(body.trim()) as { command?: unknown; args?: unknown };
    if (!value || typeof value.command !== 'string') return null;
    const args = value.args && typeof value.args === 'object' && !Array.isArray(value.args) ? value.args : {};
    return { command: value.command, args: args as Record<string, unknown> };
  } catch {
    return null;
  }
}

export function parseToolCalls(reply: string): ToolCall[] {
  return findActionFences(reply)
    .filter((f) => f.closed)
    .map((f) => parseCall(f.body))
    .filter((c): c is ToolCall => c !== null);
}

export interface CommandListing {
  id: string;
  title: string;
  access: string;
  params?: string;
}

export interface ToolCatalog {
  prompt: string;
  access: Map<string, string>;
}

const needsConfirmation = (id: string, access: string) =>
  (access !== 'read' && !ALWAYS_ALLOWED_WRITES.has(id)) || CLIPBOARD_WRITES.has(id);

export function buildToolCatalog(commands: CommandListing[]): ToolCatalog {
  const access = new Map<string, string>();
  const lines: string[] = [];
  for (const c of commands) {
    if (hiddenFromModel(c.id)) continue;
    const a = c.access || 'read';
    access.set(c.id, a);
    const note = needsConfirmation(c.id, a) ? ' (write action — requires user confirmation)' : '';
    lines.push(`- ${c.id} ${c.params ?? ''} — ${c.title}${note}`);
  }
  const prompt = [
    "# Tools (search / operate on the user's knowledge base)",
    'When you need to search, output exactly one code block like this, then stop:',
    OPEN_MARKER,
    '{"command": "kova.zeph.search", "args": {"query": "keywords"}}',
    '```',
    'The system will execute it and return the results to you as the next message; continue your answer from them. Only call tools when you actually need them; otherwise answer directly. The args value must be valid JSON on ONE line: escape newlines inside strings as \\n (this keeps ``` sequences inside markdown payloads off line starts, which is required — the closing fence is recognized at line start).',
    '',
    'Available tools:',
    ...lines,
    '',
    MEMORY_STEWARDSHIP,
  ].join('\n');
  return { prompt, access };
}

/** Settings the model may never change: where keys and requests go, and what it may do unasked. */
const GUARDED_SETTING = /key|token|secret|password|credential|endpoint|url|base|provider|allow|permission|enabled/i;

export function refusedSetting(call: ToolCall): string | null {
  if (call.command !== 'kova.core.setSetting') return null;
  const key = typeof call.args.key === 'string' ? call.args.key : '';
  return GUARDED_SETTING.test(key) || !key
    ? `The assistant may not change the setting "${key}" — the user changes keys, endpoints and permissions in Settings.`
    : null;
}

/** The file a link target names: an absolute path, or the path of a file: or asset: address; none for other links. */
export function fileOfHref(href: string): string | null {
  const text = href.trim();
  if (!text || text.startsWith('#')) return null;
  if (/^(file|asset):/i.test(text)) {
    try {
      const { pathname } = new URL(text);
      // An asset address holds the whole path percent-encoded after its first "/".
      return decodeURIComponent(/^asset:/i.test(text) ? pathname.slice(1) : pathname);
    } catch {
      return text;
    }
  }
  // A path from the root, the home or a drive names a file; other schemes (https:, mailto:, kova:)
  // and relative targets, which name nothing until a document places them, do not.
  return /^(\/|~|[a-z]:[\\/])/i.test(text) ? text : null;
}

/** The local file paths a call would open, read or hand on. */
export function filePathsOf(call: ToolCall): string[] {
  const out: string[] = [];
  for (const key of ['path', 'file', 'filePath']) {
    const v = call.args[key];
    if (typeof v === 'string' && v.trim()) out.push(v.trim());
  }
  const href = call.args.href;
  const file = typeof href === 'string' ? fileOfHref(href) : null;
  if (file) out.push(file);
  return out;
}

export interface ToolRunHost {
  execute(id: string, args: unknown): Promise<unknown>;
  memory: Pick<AssistantMemory, 'runMemoryTool'>;
  validate(markdown: string): Promise<{ ok: boolean; report: string }>;
  /** True when the path is a library document or lies under a library folder, links followed. */
  inLibrary(path: string): Promise<boolean>;
  /** Asks before a read outside the library. */
  confirmOutsideRead(call: ToolCall, path: string): Promise<boolean>;
}

export const OUTPUT_LIMIT = 2000;

export function toolOutput(value: unknown): string {
  let text: string;
  if (typeof value === 'string') text = value;
  else if (value === null || value === undefined) text = '(done)';
  else {
    try {
      text = JSON.stringify(value, null, 2) ?? String(value);
    } catch {
      text = String(value);
    }
  }
  return text.length > OUTPUT_LIMIT ? `${text.slice(0, OUTPUT_LIMIT)}\n…(truncated)` : text;
}

export async function runToolCalls(
  calls: ToolCall[],
  host: ToolRunHost,
  catalog: ToolCatalog,
  confirm: (call: ToolCall) => Promise<boolean>,
  defaultAbout?: string | null,
): Promise<ToolResult[]> {
  const results: ToolResult[] = [];
  for (const call of calls) results.push(await runOne(call, host, catalog, confirm, defaultAbout));
  return results;
}

async function runOne(
  call: ToolCall,
  host: ToolRunHost,
  catalog: ToolCatalog,
  confirm: (call: ToolCall) => Promise<boolean>,
  defaultAbout?: string | null,
): Promise<ToolResult> {
  const fail = (output: string): ToolResult => ({ command: call.command, ok: false, output });
  if (call.command.startsWith('memory.')) return host.memory.runMemoryTool(call, defaultAbout);
  const access = catalog.access.get(call.command);
  if (access === undefined) return fail('Unknown or unavailable tool');
  const refused = refusedSetting(call);
  if (refused) return fail(refused);
  if (call.command === 'kova.core.newDraft') {
    const content = typeof call.args.content === 'string' ? call.args.content : '';
    const check = await host.validate(content);
    if (!check.ok) return fail(`${check.report}\nFix these issues and call kova.core.newDraft again.`);
  }
  if (needsConfirmation(call.command, access) && !(await confirm(call)))
    return fail('The user declined this write action');
  for (const path of filePathsOf(call)) {
    if (!(await host.inLibrary(path)) && !(await host.confirmOutsideRead(call, path)))
      return fail(`The user declined opening a file outside the library: ${path}`);
  }
  try {
    return { command: call.command, ok: true, output: toolOutput(await host.execute(call.command, call.args)) };
  } catch (err) {
    return fail(err instanceof Error ? err.message : String(err));
  }
}

export function formatToolResults(results: ToolResult[]): string {
  return `Tool results:\n${results.map((r) => `### ${r.command}${r.ok ? '' : ' (failed)'}\n${r.output}`).join('\n\n')}`;
}

export function describeArgValue(value: unknown, limit = 160): string {
  if (typeof value === 'string') {
    const collapsed = value.replace(/\s+/g, ' ').trim();
    if (collapsed.length <= limit) return collapsed === '' ? '""' : collapsed;
    const n = value.length;
    const kb = n >= 1024 ? ` ≈${(n / 1024).toFixed(1)} KB` : '';
    return `«${n} chars${kb}» ${collapsed.slice(0, limit)}…`;
  }
  let text: string;
  try {
    text = JSON.stringify(value) ?? String(value);
  } catch {
    text = String(value);
  }
  return text.length > limit ? `${text.slice(0, limit)}…` : text;
}

export function describeToolCall(call: ToolCall, title?: string): string {
  const head = title ? `${title}  (${call.command})` : call.command;
  const keys = Object.keys(call.args);
  if (keys.length === 0) return head;
  return `${head}\n${keys.map((k) => `• ${k}: ${describeArgValue(call.args[k])}`).join('\n')}`;
}

function fenceName(body: string): string {
  const call = parseCall(body);
  if (call) return call.command;
  return /"command"\s*:\s*"([^"]+)"/.exec(body)?.[1] ?? 'tool';
}

export function displayAssistantText(text: string): string {
  let out = '';
  let at = 0;
  for (const fence of findActionFences(text)) {
    out += text.slice(at, fence.start);
    const name = fenceName(fence.body);
    out += fence.closed ? `🔧 Calling tool: ${name}` : `🔧 Preparing tool call: ${name}…`;
    // The fence took its closing line's break; the text after it stays on its own line.
    if (text[fence.end - 1] === '\n' && fence.end < text.length) out += '\n';
    at = fence.end;
  }
  return (out + text.slice(at)).trim();
}

export function compactActionPayloads(text: string, limit = 300): string {
  let out = '';
  let at = 0;
  for (const fence of findActionFences(text)) {
    if (!fence.closed) continue;
    const call = parseCall(fence.body);
    const content = call?.args.content;
    if (!call || typeof content !== 'string' || content.length < limit) continue;
    const note = `[${content.length} chars omitted — already delivered; the document is open in the app, re-read it with kova.ai.readDoc if needed]`;
    out += text.slice(at, fence.start);
    out += `${OPEN_MARKER}\n${JSON.stringify({ command: call.command, args: { ...call.args, content: note } })}\n\`\`\`\n`;
    at = fence.end;
  }
  return out + text.slice(at);
}

export function compactToolResults(text: string, limit = 200): string {
  if (!text.startsWith('Tool results:')) return text;
  const pieces = text.split(/\n(?=### )/);
  if (pieces.length === 1) return text;
  return pieces
    .map((piece, i) => {
      if (i === 0) return piece;
      const nl = piece.indexOf('\n');
      if (nl < 0) return piece;
      const body = piece.slice(nl + 1);
      return body.length > limit
        ? `${piece.slice(0, nl)}\n[${body.length} chars omitted — re-run the tool or read the document again if you need this]`
        : piece;
    })
    .join('\n');
}
