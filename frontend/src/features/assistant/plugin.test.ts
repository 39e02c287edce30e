import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { confirmModalController } from '../../core/host/confirm';
import { installFakeShell, type RecordedCall } from '../../test/fakeShell';
import { zephStore } from '../library/zephIndex';
import { analyzeGraphRequest, isInLibrary, isReallyInLibrary, listDocsText, openChatLink, readDocText } from './plugin';

const docs = Array.from({ length: 620 }, (_, i) => ({
  path: `/notes/d${String(i).padStart(3, '0')}.md`,
  tags: i < 45 ? [`tag${String(i).padStart(2, '0')}`] : [],
  links: i === 1 ? ['/notes/d002.md'] : [],
}));

let calls: RecordedCall[] = [];

beforeAll(() => {
  calls = installFakeShell(({ cmd, args }) => {
    if (cmd === 'zeph_persist_load') return JSON.stringify({ docs });
    if (cmd === 'zeph_roots') return JSON.stringify({ roots: [] });
    if (cmd === 'zeph_tension') return JSON.stringify({ tensions: [] });
    if (cmd === 'zeph_concepts') return JSON.stringify({ concepts: [] });
    if (cmd === 'read_file') {
      if (args.path === '/notes/d000.md') return 'x'.repeat(30000);
      throw new Error('No such file');
    }
    return null;
  }).calls;
});

describe('the library commands for the model', () => {
  it('lists 500 documents with their tags and says how many more there are', async () => {
    const lines = (await listDocsText()).split('\n');
    expect(lines[0]).toBe('620 documents in the library:');
    expect(lines[1]).toBe('/notes/d000.md  [tag00]');
    expect(lines).toHaveLength(502);
    expect(lines.at(-1)).toBe('…and 120 more (use kova.zeph.search to narrow)');
  });

  it('reads a library document cut at 24000 characters, and refuses any other path', async () => {
    expect(await readDocText({ path: '/notes/d000.md' })).toBe(
      `${'x'.repeat(24000)}\n…(truncated; full text 30000 chars)`,
    );
    await expect(readDocText({ path: '/etc/passwd' })).rejects.toThrow(
      'Not a library document: /etc/passwd (use kova.ai.listDocs for valid paths)',
    );
    await expect(readDocText({})).rejects.toThrow('readDoc requires {path}');
  });

  it('states the library for the graph analysis with the first 40 of 45 tags', () => {
    const lines = analyzeGraphRequest().split('\n');
    expect(lines[2]).toBe('Knowledge base stats: 620 documents, 45 tags.');
    expect(lines[3].split(', ')).toHaveLength(40);
    expect(lines[3].startsWith('Common tags: tag00, tag01')).toBe(true);
    expect(lines[4]).toBe('Orphan documents (no links at all): 618.');
    expect(zephStore.count()).toBe(620);
  });
});

describe('isInLibrary', () => {
  const isDoc = (p: string) => p === '/elsewhere/doc.md';
  it.each([
    ['/home/u/Notes/a.md', true],
    ['/home/u/Notes', true],
    ['/home/u/Notes/../.ssh/id_rsa', false],
    ['/home/u/NotesX/a.md', false],
    ['/roots/r1/x.md', true],
    ['/elsewhere/doc.md', true],
    ['/etc/passwd', false],
  ])('%s: %s', (path, inside) => {
    expect(isInLibrary(path, '/home/u/Notes/', ['/roots/r1'], isDoc)).toBe(inside);
  });
});

describe('isReallyInLibrary', () => {
  const isDoc = (p: string) => p === '/elsewhere/doc.md' || p === '/elsewhere/link.md';
  // The notes folder is itself a link; inside it, one link leads out and one stays in.
  const links: Record<string, string | null> = {
    '/home/u/Notes/a.md': '/data/notes/a.md',
    '/home/u/Notes/out.md': '/home/u/.ssh/id_rsa',
    '/home/u/Notes/in.md': '/data/notes/sub/b.md',
    '/home/u/Notes/gone.md': null,
    '/elsewhere/link.md': '/etc/shadow',
    '/roots/r1/x.md': '/roots/r1/x.md',
  };
  const realFile = async (p: string) => (p in links ? links[p] : p);
  const realDir = async (f: string) => (f === '/home/u/Notes/' ? '/data/notes' : f);
  it.each([
    ['/home/u/Notes/a.md', true],
    ['/home/u/Notes/in.md', true],
    ['/home/u/Notes/out.md', false],
    ['/home/u/Notes/gone.md', false],
    ['/elsewhere/doc.md', true],
    ['/elsewhere/link.md', false],
    ['/roots/r1/x.md', true],
    ['/etc/passwd', false],
    ['/home/u/Notes/../.ssh/id_rsa', false],
  ])('%s: %s', async (path, inside) => {
    expect(await isReallyInLibrary(path, '/home/u/Notes/', ['/roots/r1'], isDoc, realFile, realDir)).toBe(inside);
  });
});

describe('links in replies', () => {
  const opened = () => calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args.url);

  afterEach(() => {
    if (confirmModalController.get()) confirmModalController.resolve(false);
  });

  it('asks "Open External Link" first and opens only a link the user agrees to', async () => {
    openChatLink('https://example.org/declined');
    expect(confirmModalController.get()?.options).toMatchObject({
      title: 'Open External Link',
      message: 'This link will open in your default browser.',
      detail: 'https://example.org/declined',
    });
    expect(opened()).toEqual([]);
    confirmModalController.resolve(false);

    openChatLink('https://example.org/agreed');
    expect(confirmModalController.get()?.options.detail).toBe('https://example.org/agreed');
    confirmModalController.resolve(true);
    await vi.waitFor(() => expect(opened()).toEqual(['https://example.org/agreed']));
  });
});
