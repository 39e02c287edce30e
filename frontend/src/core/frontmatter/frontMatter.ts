export interface DocFrontMatter {
  body: string;
  theme: string | null;
  layout: string | null;
  kind: string | null;
}

export interface FrontMatterField {
  key: string;
  value: string;
}

interface Block {
  /** Lines between the opening and closing "---". */
  lines: string[];
  prefix: string;
  body: string;
}

const opening = /^---\r?\n/;
const closingLine = /^---\s*$/;

function findBlock(text: string): Block | null {
  const open = opening.exec(text);
  if (!open) return null;
  let at = open[0].length;
  const lines: string[] = [];
  while (at <= text.length) {
    const nl = text.indexOf('\n', at);
    const lineEnd = nl < 0 ? text.length : nl;
    const line = text.slice(at, lineEnd).replace(/\r$/, '');
    if (closingLine.test(line)) {
      // The closing "---" takes the whitespace after it up to the last line break
      // before the next visible character, then one line break more.
      const rest = text.slice(at + 3);
      const blank = /^\s*/.exec(rest)![0];
      const visibleFollows = blank.length < rest.length;
      let taken = blank.length;
      if (visibleFollows) {
        taken = blank.lastIndexOf('\n');
        if (blank[taken - 1] === '\r') taken -= 1;
      }
      let end = at + 3 + taken;
      if (text.startsWith('\r\n', end)) end += 2;
      else if (text[end] === '\n') end += 1;
      return { lines, prefix: text.slice(0, end), body: text.slice(end) };
    }
    lines.push(line);
    if (nl < 0) break;
    at = nl + 1;
  }
  return null;
}

export function splitFrontMatter(text: string): { prefix: string; body: string } {
  const block = findBlock(text);
  return block ? { prefix: block.prefix, body: block.body } : { prefix: '', body: text };
}

export function stripFrontMatter(text: string): string {
  return splitFrontMatter(text).body;
}

function dropOuterQuotes(value: string): string {
  return value.replace(/^["']/, '').replace(/["']$/, '');
}

const shapingKeys = [
  ['theme', /^theme:\s*(.+?)\s*$/],
  ['layout', /^layout:\s*(.+?)\s*$/],
  ['kind', /^kind:\s*(.+?)\s*$/],
] as const;

export function readDocFrontMatter(text: string): DocFrontMatter {
  const block = findBlock(text);
  const result: DocFrontMatter = { body: block ? block.body : text, theme: null, layout: null, kind: null };
  if (!block) return result;
  for (const line of block.lines) {
    for (const [key, pattern] of shapingKeys) {
      const match = pattern.exec(line);
      if (match) {
        result[key] = dropOuterQuotes(match[1]);
        break;
      }
    }
  }
  if (result.kind !== null) result.kind = result.kind.toLowerCase();
  return result;
}

function unquote(text: string): string {
  const t = text.trim();
  if (t.length >= 2 && (t[0] === '"' || t[0] === "'") && t[t.length - 1] === t[0]) return t.slice(1, -1);
  return t;
}

function readValue(raw: string): string {
  const t = raw.trim();
  if (t.startsWith('[') && t.endsWith(']')) {
    return t
      .slice(1, -1)
      .split(',')
      .map(unquote)
      .filter((piece) => piece !== '')
      .join(', ');
  }
  return unquote(t);
}

export function readFrontMatterFields(text: string): FrontMatterField[] {
  const block = findBlock(text);
  if (!block) return [];
  const fields: FrontMatterField[] = [];
  let current: FrontMatterField | null = null;
  let items: string[] | null = null;
  for (const line of block.lines) {
    const trimmed = line.trim();
    if (trimmed === '' || trimmed.startsWith('#')) continue;
    const item = /^\s+-\s+(.*)$/.exec(line);
    if (item && current) {
      items ??= [];
      items.push(unquote(item[1]));
      current.value = items.join(', ');
      continue;
    }
    const field = /^\s/.test(line) ? null : /^([^\s:#][^:]*):\s*(.*)$/.exec(line);
    if (field) {
      current = { key: field[1].trim(), value: readValue(field[2]) };
      fields.push(current);
      items = null;
      continue;
    }
    if (/^\s/.test(line) && current) current.value = current.value === '' ? trimmed : `${current.value} ${trimmed}`;
  }
  return fields.filter((f) => f.value !== '');
}

const listItemLine = /^\s*(?:[-*+]|\d+[.)])\s/;
const chapterLink = /\[\[([^\]|#]+)/;

export function hasChapterLinkList(text: string): boolean {
  return text.split(/\r?\n/).some((line) => listItemLine.test(line) && chapterLink.test(line));
}

export function bookChapterLinks(text: string): string[] {
  const links: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    if (!listItemLine.test(line)) continue;
    const target = chapterLink.exec(line)?.[1].trim();
    if (target && !links.includes(target)) links.push(target);
  }
  return links;
}

export function resolveDocLayout(layout: string | null | undefined, kind?: string | null, body = ''): string | null {
  if (layout) return layout === 'doc' ? null : layout;
  if (kind === 'book') return hasChapterLinkList(body) ? null : 'book';
  return null;
}

const cloudPrefix = 'kova-cloud://';

export function isCloudDocPath(path: string | null | undefined): boolean {
  return typeof path === 'string' && path !== '' && path.startsWith(cloudPrefix);
}

export function cloudDocSlug(path: string | null | undefined): string | null {
  return isCloudDocPath(path) ? (path as string).slice(cloudPrefix.length) : null;
}
