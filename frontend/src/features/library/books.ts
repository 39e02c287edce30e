// Books: library documents of kind "book" whose body lists their chapters as
// "[[...]]" links in list items. Finds them, tells which books a document is
// in, resolves chapter references and edits the chapter list. Loaded on first
// use; every indexed document is read once, by the first query.

import { backendCommands } from '../../core/channel/backendCommands';
import { lineBreakOf, withLineBreaksOf } from '../../core/documents/lineBreaks';
import { extractMeta, firstLinkTarget, isListItem, markdownStem, safeFileName } from './docMeta';
import { zephStore, type ZephIndex } from './zephIndex';

export interface BookEntry {
  path: string;
  title: string;
  chapterRefs: string[];
}

export interface BookMembership {
  book: BookEntry;
  position: number;
}

export interface ChapterSlot {
  ref: string;
  path: string | null;
  position: number;
}

export const bookRefStem = markdownStem;

export function createBooks(index: ZephIndex = zephStore) {
  const cache = new Map<string, BookEntry>();
  let loaded = false;
  let loading: Promise<void> | null = null;

  async function readBookEntry(path: string): Promise<void> {
    let text: string;
    try {
      text = await backendCommands.readFile(path);
    } catch {
      cache.delete(path);
      return;
    }
    const meta = extractMeta(path, text);
    if (meta.isBook) cache.set(path, { path, title: meta.title, chapterRefs: meta.chapterRefs ?? [] });
    else cache.delete(path);
  }

  function loadAllBooks(): Promise<void> {
    if (loaded) return Promise.resolve();
    if (!loading) {
      loading = Promise.all(index.paths().map(readBookEntry)).then(() => {
        loaded = true;
      });
    }
    return loading;
  }

  function resolveRef(ref: string): string | null {
    const r = ref.trim().toLowerCase();
    const paths = index.paths();
    return (
      paths.find((p) => bookRefStem(p).toLowerCase() === r) ??
      paths.find((p) => index.meta(p)?.title.toLowerCase() === r) ??
      null
    );
  }

  /** The lower-cased names a chapter reference may give the document by. */
  function namesOf(docPath: string): { stem: string; title: string } {
    return { stem: bookRefStem(docPath).toLowerCase(), title: index.meta(docPath)?.title.toLowerCase() ?? '' };
  }

  const matches = (ref: string, { stem, title }: { stem: string; title: string }) =>
    ref === stem || (title !== '' && ref === title);

  return {
    resolveRef,

    invalidate(paths: string[]): void {
      if (!loaded) return;
      for (const path of paths) void readBookEntry(path);
    },

    remove(path: string): void {
      cache.delete(path);
    },

    async books(): Promise<BookEntry[]> {
      await loadAllBooks();
      return [...cache.values()].sort((a, b) => a.title.localeCompare(b.title));
    },

    async booksOf(docPath: string): Promise<BookMembership[]> {
      await loadAllBooks();
      const names = namesOf(docPath);
      const found: BookMembership[] = [];
      for (const book of cache.values()) {
        const at = book.chapterRefs.findIndex((ref) => matches(ref.toLowerCase(), names));
        if (at >= 0) found.push({ book, position: at + 1 });
      }
      return found;
    },

    async chaptersOf(bookPath: string): Promise<ChapterSlot[]> {
      await loadAllBooks();
      const book = cache.get(bookPath);
      if (!book) return [];
      return book.chapterRefs.map((ref, i) => ({ ref, path: resolveRef(ref), position: i + 1 }));
    },

    async addToBook(bookPath: string, docPath: string): Promise<void> {
      const stem = bookRefStem(docPath);
      const n = (cache.get(bookPath)?.chapterRefs.length ?? 0) + 1;
      const text = await backendCommands.readFile(bookPath);
      // The file keeps its own line breaks.
      await backendCommands.writeFile(bookPath, text.trimEnd() + withLineBreaksOf(text, `\n${n}. [[${stem}]]\n`));
      await readBookEntry(bookPath);
    },

    async removeFromBook(bookPath: string, docPath: string): Promise<void> {
      const names = namesOf(docPath);
      const text = await backendCommands.readFile(bookPath);
      // The file keeps its own line breaks.
      const lineBreak = lineBreakOf(text);
      const kept = text.split(/\r?\n/).filter((line) => {
        if (!isListItem(line)) return true;
        const target = firstLinkTarget(line);
        return target === null || !matches(target.toLowerCase(), names);
      });
      await backendCommands.writeFile(bookPath, kept.join(lineBreak));
      await readBookEntry(bookPath);
    },

    async createBook(title: string, folder: string, firstChapter?: string): Promise<string> {
      const separator = folder.includes('\\') ? '\\' : '/';
      const path = `${folder}${separator}${safeFileName(title)}.md`;
      const chapter = firstChapter ? `\n1. [[${bookRefStem(firstChapter)}]]\n` : '\n';
      await backendCommands.ensureFile(path, `---\nkind: book\n---\n\n# ${title}\n${chapter}`);
      await readBookEntry(path);
      return path;
    },
  };
}

export type ZephBooks = ReturnType<typeof createBooks>;

export const zephBooks: ZephBooks = createBooks();

export const resolveRef = (ref: string): string | null => zephBooks.resolveRef(ref);
