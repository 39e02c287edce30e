// One library document as the front end describes it, read from its text when
// the engine cannot be asked, and the path helpers every library module uses.
// Both "/" and "\" separate path components; paths compare as exact text.

import { splitFrontMatter } from '../../core/frontmatter';

export interface DocMeta {
  path: string;
  title: string;
  folder: string;
  tags: string[];
  category: string | null;
  links: string[];
  confidence: number | null;
  ancestors?: string[];
  isBook?: true;
  chapterRefs?: string[];
}

export function basename(path: string): string {
  const last = path.replaceAll('\\', '/').split('/').pop() ?? '';
  return last === '' ? path : last;
}

export function dirname(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? '' : path.slice(0, at);
}

const normalized = (path: string) => path.replaceAll('\\', '/').replace(/\/+$/, '');

/** The folder and its parents up to the longest root that covers it (that root last). */
export function ancestorsOf(folder: string, roots: readonly string[]): string[] {
  const norm = normalized(folder);
  if (norm === '') return [];
  let covering: string | null = null;
  for (const root of roots) {
    const r = normalized(root);
    if (r === '' || (norm !== r && !norm.startsWith(r + '/'))) continue;
    if (covering === null || r.length > covering.length) covering = r;
  }
  const own = folder.replace(/[\\/]+$/, '');
  const result = [own];
  if (covering === null) return result;
  let current = norm;
  while (current !== covering) {
    const cut = current.lastIndexOf('/');
    if (cut <= 0) break;
    current = current.slice(0, cut);
    result.push(own.slice(0, cut));
  }
  return result;
}

const LIST_ITEM = /^\s*(?:[-*+]|\d+[.)])\s/;

/** The target of a line's first "[[" link: up to the first "]", "|" or "#", trimmed. */
export function firstLinkTarget(line: string): string | null {
  const open = line.indexOf('[[');
  if (open < 0) return null;
  const rest = line.slice(open + 2);
  const end = rest.search(/[\]|#]/);
  return (end < 0 ? rest : rest.slice(0, end)).trim();
}

export function isListItem(line: string): boolean {
  return LIST_ITEM.test(line);
}

/** The chapter references of a book body: each list item's first link, repeats dropped. */
export function parseChapterRefs(text: string): string[] {
  const refs: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    if (!isListItem(line)) continue;
    const target = firstLinkTarget(line);
    if (target && !refs.includes(target)) refs.push(target);
  }
  return refs;
}

const MARKDOWN_EXTENSION = /\.(md|kovamd|markdown)$/i;

/** The last path component without a Markdown extension (letter case of the rest kept). */
export function markdownStem(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? '';
  return last.replace(MARKDOWN_EXTENSION, '');
}

interface LibraryFrontMatter {
  tags: string[];
  category: string | null;
  title: string | null;
  kind: string | null;
}

function unquote(value: string): string {
  return value.trim().replace(/^["']/, '').replace(/["']$/, '');
}

const FIELD = /^(\w[\w-]*):\s*(.*)$/;
const BLOCK_ITEM = /^\s+-\s*(.+)$/;

export function readLibraryFrontMatter(block: string): LibraryFrontMatter {
  const out: LibraryFrontMatter = { tags: [], category: null, title: null, kind: null };
  const lines = block.split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const field = FIELD.exec(lines[i]);
    if (!field) continue;
    const key = field[1].toLowerCase();
    const value = field[2].trim();
    if (key === 'tags' || key === 'keywords') {
      if (value !== '') {
        const pieces = value.startsWith('[')
          ? value.replace(/^\[/, '').replace(/\]$/, '').split(',')
          : value.split(/,+/);
        out.tags = pieces.map(unquote).filter((t) => t !== '');
      } else {
        while (i + 1 < lines.length) {
          const item = BLOCK_ITEM.exec(lines[i + 1]);
          if (!item) break;
          out.tags.push(unquote(item[1]));
          i++;
        }
      }
    } else if (key === 'category' || key === 'categories') {
      out.category = unquote(value) || null;
    } else if (key === 'title') {
      out.title = unquote(value) || null;
    } else if (key === 'kind') {
      out.kind = unquote(value).toLowerCase() || null;
    }
  }
  return out;
}

/** The inside of a front-matter block: its opening line and its closing "---" removed. */
function frontMatterInside(prefix: string): string {
  return prefix.replace(/^---\r?\n/, '').replace(/---\s*$/, '');
}

export function extractMeta(path: string, text: string): DocMeta {
  let title = basename(path).replace(MARKDOWN_EXTENSION, '');
  let tags: string[] = [];
  let category: string | null = null;
  let book = false;
  const { prefix, body } = splitFrontMatter(text);
  if (prefix !== '') {
    const fm = readLibraryFrontMatter(frontMatterInside(prefix));
    tags = fm.tags;
    category = fm.category;
    if (fm.title !== null) title = fm.title;
    book = fm.kind === 'book';
  }
  const unique: string[] = [];
  for (const tag of tags.map((t) => t.trim())) if (tag !== '' && !unique.includes(tag)) unique.push(tag);
  const meta: DocMeta = { path, title, folder: dirname(path), tags: unique, category, links: [], confidence: null };
  if (book) {
    meta.isBook = true;
    meta.chapterRefs = parseChapterRefs(body);
  }
  return meta;
}

/**
 * A file name made from free text: characters that name no file on some
 * system (separators, ":", "*", "?", quotes, "<", ">", "|", controls) become
 * "_"; an empty result is "untitled".
 */
export function safeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = name.replace(/[/\\:*?"<>|\u0000-\u001f]/g, '_').trim();
  return cleaned === '' ? 'untitled' : cleaned;
}
