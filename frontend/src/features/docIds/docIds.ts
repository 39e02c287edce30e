// Stable document ids in the front-matter key `kova_id`: 26 Crockford base-32
// characters laid out as a ULID (10 of time, 16 random). Reading, minting and
// writing an id into a text, and giving a document on disk an id.

import { backendCommands } from '../../core/channel/backendCommands';
import { diskHashOf, noteDiskText, textSha256Hex } from '../../core/documents/diskBase';
import { lineBreakOf } from '../../core/documents/lineBreaks';
import { pathKey } from '../../core/paths/paths';
import { useAppStore } from '../../core/store/appStore';

export const docIdAlphabet = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
const ID_LENGTH = 26;
const TIME_CHARS = 10;
const RANDOM_CHARS = 16;
const VALID_ID = /^[0-9A-HJKMNP-TV-Z]{26}$/i;
const ID_LINE = /^kova_id:[ \t]*([0-9A-HJKMNP-TV-Za-hjkmnp-tv-z]{26})[ \t]*\r?$/;

interface FrontMatterLine {
  text: string;
  start: number;
  end: number;
}

interface FrontMatterSpan {
  /** Lines between the fences; `text` keeps a final carriage return. */
  lines: FrontMatterLine[];
  /** Offset of the closing `---` line. */
  closingAt: number;
  /** Everything from the opening fence to the closing fence's line. */
  slice: string;
}

/** The front matter as the document reader finds it, with the offsets of its lines. */
function findFrontMatter(text: string): FrontMatterSpan | null {
  const open = /^---\r?\n/.exec(text);
  if (!open) return null;
  const lines: FrontMatterLine[] = [];
  let at = open[0].length;
  while (at <= text.length) {
    const nl = text.indexOf('\n', at);
    const end = nl < 0 ? text.length : nl;
    const line = text.slice(at, end);
    if (/^---\s*$/.test(line.replace(/\r$/, ''))) return { lines, closingAt: at, slice: text.slice(0, end) };
    lines.push({ text: line, start: at, end });
    if (nl < 0) break;
    at = nl + 1;
  }
  return null;
}

export function normalizeDocId(text: string): string | null {
  return VALID_ID.test(text) && text.length === ID_LENGTH ? text.toUpperCase() : null;
}

export function readDocId(text: string): string | null {
  const front = findFrontMatter(text);
  if (!front) return null;
  for (const line of front.lines) {
    const match = ID_LINE.exec(line.text);
    if (match) return normalizeDocId(match[1]);
  }
  return null;
}

export function mintDocId(now: number = Date.now()): string {
  let time = Math.floor(now);
  const head: string[] = [];
  for (let i = 0; i < TIME_CHARS; i++) {
    head.unshift(docIdAlphabet[time % 32]);
    time = Math.floor(time / 32);
  }
  const random = crypto.getRandomValues(new Uint8Array(RANDOM_CHARS));
  return head.join('') + Array.from(random, (byte) => docIdAlphabet[byte & 31]).join('');
}

/** The text with its id line set to `id`; null when the text cannot take one. */
export function upsertDocId(text: string, id: string): string | null {
  const normal = normalizeDocId(id);
  if (!normal) throw new Error(`upsertDocId: not a valid doc id: ${JSON.stringify(id)}`);
  if (text.startsWith('\uFEFF')) return null;
  const front = findFrontMatter(text);
  const scope = front ? front.slice : text;
  const br = lineBreakOf(scope);
  const line = `kova_id: ${normal}`;
  if (!front) {
    // An opening fence that never closes is no front matter: the text is body, and a new one goes before it.
    return `---${br}${line}${br}---${br}${text}`;
  }
  for (const existing of front.lines) {
    const match = ID_LINE.exec(existing.text);
    if (!match) continue;
    if (match[1].toUpperCase() === normal) return text;
    const end = existing.text.endsWith('\r') ? existing.end - 1 : existing.end;
    return text.slice(0, existing.start) + line + text.slice(end);
  }
  return text.slice(0, front.closingAt) + line + br + text.slice(front.closingAt);
}

export interface EnsuredDocId {
  id: string | null;
  content: string | null;
}

/**
 * Gives the document at `path` an id when it has none, writing the file; never throws. The file
 * on disk is the truth: an open tab's unsaved text is not written here, and the id goes in only
 * while the file still holds the text it was read with.
 */
export async function ensureDocId(path: string): Promise<EnsuredDocId> {
  if (!path || !/[\\/]/.test(path)) return { id: null, content: null };
  let text: string;
  try {
    text = await backendCommands.readFile(path);
  } catch {
    return { id: null, content: null };
  }
  const existing = readDocId(text);
  if (existing) return { id: existing, content: text };
  const next = upsertDocId(text, mintDocId());
  if (next === null || next === text) return { id: null, content: text };
  const readHash = await textSha256Hex(text);
  try {
    if (!(await backendCommands.writeFileUnlessChanged(path, next, readHash))) {
      // Changed since it was read: a later pass gives the new text its id.
      return { id: null, content: text };
    }
  } catch (err) {
    console.error(`[doc-id] mint write failed for ${path}:`, err);
    return { id: null, content: next };
  }
  const id = readDocId(next);
  const key = pathKey(path);
  const tab = useAppStore.getState().tabs.find((t) => t.kind === 'doc' && t.path && pathKey(t.path) === key);
  if (tab) {
    // The tab knew the file as it was before the id went in: it knows it with the id now.
    if ((await diskHashOf(tab.id)) === readHash) noteDiskText(tab.id, next);
    // A locked read-protected tab holds the file's protected form, which it reloads.
    if (tab.protectMode !== 'read' || tab.protectUnlocked) carryIdIntoTabText(tab.id, next);
  }
  return { id, content: next };
}

/**
 * Puts the id of `fileText` into the tab's text, saved or not, when it has none yet. An unlocked
 * read-protected tab keeps its decrypted text: the id written into the file's outer front matter
 * goes into that text too, so the next save, which encrypts the tab's text, carries the id on.
 */
function carryIdIntoTabText(tabId: string, fileText: string): void {
  const id = readDocId(fileText);
  const tab = useAppStore.getState().tabs.find((t) => t.id === tabId);
  if (!id || !tab || readDocId(tab.rawMarkdown)) return;
  const withId = upsertDocId(tab.rawMarkdown, id);
  if (withId !== null) useAppStore.getState().updateDocTabMarkdown(tabId, withId);
}
