import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { createBooks, type ZephBooks } from './books';
import { extractMeta } from './docMeta';
import { createZephIndex, type ZephIndex } from './zephIndex';

let fake: FakeZephBackend;
let index: ZephIndex;
let books: ZephBooks;

const TRAVELS = '---\nkind: book\n---\n\n# Travels\n\n1. [[Paris]]\n2. [[Rome|The city]]\n';

function library(files: Record<string, string>) {
  fake.write(files);
  index.ingest(Object.entries(files).map(([path, text]) => extractMeta(path, text)));
}

beforeEach(() => {
  fake = new FakeZephBackend();
  index = createZephIndex();
  books = createBooks(index);
});

afterEach(() => vi.unstubAllGlobals());

const reads = () => fake.called('read_file').map((c) => c.args.path);

describe('books', () => {
  it('finds books and the position of a document in them, reading every document once', async () => {
    library({
      '/b/travels.md': TRAVELS,
      '/notes/rome.md': '# Rome',
      '/notes/paris.md': '',
      '/b/empty.md': '---\nkind: book\n---\n',
    });
    books.invalidate(['/notes/rome.md']);
    expect(reads()).toEqual([]);
    const found = await books.booksOf('/notes/rome.md');
    expect(found.map((m) => [m.book.path, m.position])).toEqual([['/b/travels.md', 2]]);
    expect((await books.books()).map((b) => [b.title, b.chapterRefs])).toEqual([
      ['empty', []],
      ['travels', ['Paris', 'Rome']],
    ]);
    expect(reads()).toHaveLength(4);
    expect(await books.chaptersOf('/b/travels.md')).toEqual([
      { ref: 'Paris', path: '/notes/paris.md', position: 1 },
      { ref: 'Rome', path: '/notes/rome.md', position: 2 },
    ]);
  });

  it('resolves a reference by file stem before title, the first path in order', () => {
    library({ '/a/x.md': '---\ntitle: Target\n---\n', '/b/target.md': '', '/c/target.md': '' });
    expect(books.resolveRef(' TARGET ')).toBe('/b/target.md');
    expect(books.resolveRef('nothing')).toBeNull();
  });

  it('adds a chapter after the text with its trailing blank lines removed', async () => {
    library({ '/b/travels.md': TRAVELS + '\n\n', '/notes/Venice.md': '' });
    await books.books();
    await books.addToBook('/b/travels.md', '/notes/Venice.md');
    expect(fake.files.get('/b/travels.md')).toBe(TRAVELS.trimEnd() + '\n3. [[Venice]]\n');
    expect((await books.chaptersOf('/b/travels.md')).map((c) => c.ref)).toEqual(['Paris', 'Rome', 'Venice']);
  });

  it('adds a chapter to a file whose lines end in CRLF with its line breaks', async () => {
    library({ '/b/crlf.md': '---\r\nkind: book\r\n---\r\n1. [[Paris]]\r\n', '/notes/Venice.md': '' });
    await books.books();
    await books.addToBook('/b/crlf.md', '/notes/Venice.md');
    expect(fake.files.get('/b/crlf.md')).toBe('---\r\nkind: book\r\n---\r\n1. [[Paris]]\r\n2. [[Venice]]\r\n');
  });

  it('removes every list item that links to the document and keeps the file line breaks', async () => {
    const text = '---\r\nkind: book\r\n---\r\n\r\n1. [[Paris]]\r\n- [[Rome#Intro]]\r\nSee [[Rome]].\r\n2. [[rome]]\r\n';
    library({ '/b/t.md': text, '/notes/rome.md': '' });
    await books.removeFromBook('/b/t.md', '/notes/rome.md');
    expect(fake.files.get('/b/t.md')).toBe('---\r\nkind: book\r\n---\r\n\r\n1. [[Paris]]\r\nSee [[Rome]].\r\n');
    library({ '/b/lf.md': '---\nkind: book\n---\n- [[Rome]]\n- [[Paris]]\n' });
    await books.removeFromBook('/b/lf.md', '/notes/rome.md');
    expect(fake.files.get('/b/lf.md')).toBe('---\nkind: book\n---\n- [[Paris]]\n');
  });

  it('creates a book under a safe file name and leaves an existing one alone', async () => {
    const path = await books.createBook('Travels', 'C:\\books', 'C:\\notes\\Paris.md');
    expect(path).toBe('C:\\books\\Travels.md');
    expect(fake.files.get(path)).toBe('---\nkind: book\n---\n\n# Travels\n\n1. [[Paris]]\n');
    fake.write({ '/b/Again.md': 'mine' });
    expect(await books.createBook('Again', '/b')).toBe('/b/Again.md');
    expect(fake.files.get('/b/Again.md')).toBe('mine');
    expect(await books.createBook('../../etc/x: y', '/b')).toBe('/b/.._.._etc_x_ y.md');
    expect(fake.files.get('/b/.._.._etc_x_ y.md')).toBe('---\nkind: book\n---\n\n# ../../etc/x: y\n\n');
  });
});
