// Names of documents: titles derived from their text, default note names, the names of
// conflicted copies, the names shown for paths, and the titles remembered for content:// URIs.

import type { Tab } from '../store/appStore';

const pad = (n: number) => String(n).padStart(2, '0');

/** The first line of `text` after its front matter that is not blank, read no further than it. */
function firstLineAfterFrontMatter(text: string): string {
  let at = 0;
  const nextLine = (): string | null => {
    if (at > text.length) return null;
    const end = text.indexOf('\n', at);
    const line = end < 0 ? text.slice(at) : text.slice(at, end > at && text[end - 1] === '\r' ? end - 1 : end);
    at = end < 0 ? text.length + 1 : end + 1;
    return line;
  };
  let line = nextLine();
  if (line?.trim() === '---') {
    do line = nextLine();
    while (line !== null && line.trim() !== '---');
    line = nextLine();
  }
  while (line !== null && line.trim() === '') line = nextLine();
  return line ?? '';
}

export function titleFromText(text: string): string {
  // The title of an untitled tab follows each key typed in it: only the lines it needs are read.
  const line = firstLineAfterFrontMatter(text);
  const title = line
    .replace(/^ {0,3}#{1,6}\s+/, '')
    .replace(/^ {0,3}> ?/, '')
    .replace(/^ {0,3}(?:[-*+]|\d+\.)\s+/, '')
    .replace(/^\s*`+\s*/, '')
    .replace(/\s*`+\s*$/, '')
    .replace(/[*_~`]/g, '')
    .trim()
    .replace(/[/\\:*?"<>|]/g, ' ')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[. ]+$/, '');
  return title.slice(0, 60).trim();
}

export function defaultNoteName(date: Date = new Date()): string {
  const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  return `Note ${day} ${pad(date.getHours())}.${pad(date.getMinutes())}`;
}

export function timestampSuffix(date: Date): string {
  const day = `${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}`;
  return `${day}-${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`;
}

const COPY_SUFFIX = / \(conflicted copy(?: \d+)?\)$/;

/**
 * The name of the n-th copy kept beside `path` when two versions of it met. A copy of a copy
 * is named after the original ("a (conflicted copy).md" gives "a (conflicted copy 2).md" and
 * so on), so names never chain.
 */
export function conflictedCopyName(path: string, n: number): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1;
  const folder = path.slice(0, cut);
  const name = path.slice(cut);
  const dot = name.lastIndexOf('.');
  const ext = dot > 0 ? name.slice(dot) : '';
  const own = dot > 0 ? name.slice(0, dot) : name;
  const stem = own.replace(COPY_SUFFIX, '') || own;
  const suffix = n <= 1 ? ' (conflicted copy)' : ` (conflicted copy ${n})`;
  return folder + stem + suffix + ext;
}

/** When a tab was made; the default name of a new document holds it, not the clock's time. */
export const tabCreationDate = (tab: Partial<Pick<Tab, 'createdAt'>>, now: Date = new Date()): Date =>
  tab.createdAt !== undefined ? new Date(tab.createdAt) : now;

export function tabDisplayTitle(tab: Pick<Tab, 'name' | 'rawMarkdown'> & Partial<Pick<Tab, 'createdAt'>>): string {
  if (tab.name && tab.name !== 'untitled') return tab.name.replace(/\.md$/i, '');
  return titleFromText(tab.rawMarkdown) || defaultNoteName(tabCreationDate(tab));
}

export const URI_TITLES_KEY = 'kova.uriTitles';
const URI_TITLES_LIMIT = 200;

function readUriTitles(): [string, string][] {
  try {
    const parsed = JSON.parse(localStorage.getItem(URI_TITLES_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((e) => Array.isArray(e) && e.length === 2) : [];
  } catch {
    return [];
  }
}

export function displayNameForPath(path: string): string {
  if (!path.startsWith('content://')) {
    const last = path.split(/[\\/]/).pop() ?? '';
    return last || path;
  }
  let decoded = path.split('/').pop() ?? '';
  try {
    decoded = decodeURIComponent(decoded);
  } catch {
    // keep the raw text
  }
  const name = decoded.split(/[/:]/).pop() ?? '';
  if (/\.[A-Za-z0-9]{1,8}$/.test(name)) return name;
  const remembered = readUriTitles().find(([uri]) => uri === path)?.[1];
  return remembered ?? 'Opened document';
}

export function folderDisplayPath(path: string): string {
  if (path.startsWith('content://')) return '';
  let parts = path.split(/[\\/]/).filter(Boolean);
  parts = parts.slice(0, -1);
  if (parts[0] === 'data' && parts[1] === 'user' && parts.length >= 4) parts = parts.slice(4);
  else if (parts[0] === 'data' && parts[1] === 'data' && parts.length >= 3) parts = parts.slice(3);
  else if (parts[0] === 'storage' && parts[1] === 'emulated' && parts.length >= 3) parts = parts.slice(3);
  return parts.join(' / ');
}

function documentTitle(text: string): string | null {
  const lines = text.split(/\r?\n/);
  if (lines[0]?.trim() === '---') {
    for (let i = 1; i < lines.length && lines[i].trim() !== '---'; i++) {
      const m = /^title:\s*(.*)$/.exec(lines[i]);
      if (m) {
        const value = m[1]
          .trim()
          .replace(/^(["'])(.*)\1$/, '$2')
          .trim();
        if (value) return value;
      }
    }
  }
  for (const line of lines) {
    const m = /^#{1,3}\s+(.*)$/.exec(line);
    if (m) {
      const value = m[1].replace(/[*_`]/g, '').trim();
      if (value) return value;
    }
  }
  return null;
}

export function rememberUriTitle(uri: string, text: string): void {
  if (!uri.startsWith('content://')) return;
  const title = documentTitle(text)?.slice(0, 80);
  if (!title) return;
  try {
    const entries = readUriTitles().filter(([u]) => u !== uri);
    entries.push([uri, title]);
    localStorage.setItem(URI_TITLES_KEY, JSON.stringify(entries.slice(-URI_TITLES_LIMIT)));
  } catch {
    // storage may be full or unavailable; a title is only a nicety
  }
}
