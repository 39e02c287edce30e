import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { provideHostServices } from '../../core/host/hostServices';
import { useAppStore } from '../../core/store/appStore';
import { APP_DATA, installFakeCloudShell, type FakeCloudShell, type FakeRequest } from '../../test/fakeCloudShell';
import { resetCloudCache } from './cloudCache';
import {
  LOADING_PLACEHOLDER,
  localCopyText,
  openCloudDoc,
  openCloudWikilink,
  parseCloudSlug,
  resetCloudDocs,
  saveCloudDocToZeph,
} from './cloudDocs';
import { resetPublicReads } from './publicReads';
import { stripRawHtml } from './stripRawHtml';

const BASE = 'http://127.0.0.1:7777';
const initial = useAppStore.getState();
const CACHE = `${APP_DATA}/cloud-cache`;

let shell: FakeCloudShell;
const saveActiveDoc = vi.fn(async () => '/notes/doc.md');

beforeEach(() => {
  applyCloudConfig({ baseUrl: BASE, authUrl: BASE, anonKey: '', signingKey: 'a'.repeat(64) });
  useAppStore.setState(initial, true);
  resetCloudCache();
  resetCloudDocs();
  resetPublicReads();
  shell = installFakeCloudShell();
  saveActiveDoc.mockClear();
  provideHostServices({
    openFile: async () => {},
    saveDocTab: async () => null,
    saveActiveDoc,
    saveTabAs: async () => null,
    print: () => {},
  });
});

const tabOf = (slug: string) => useAppStore.getState().tabs.find((t) => t.path === `kova-cloud://${slug}`);
const settle = () => new Promise((r) => setTimeout(r, 10));
const rawReads = () => shell.requests.filter((r) => r.url.endsWith('/raw'));

describe('slugs', () => {
  it.each([
    [`${BASE}/p/abc?ref=x`, 'abc'],
    ['cloud.kova.md/p/abc', 'abc'],
    ['/p/abc#top', 'abc'],
    ['p/abc', 'abc'],
    ['  abc  ', 'abc'],
    ['kova://open?slug=abc&from=x', 'abc'],
    ['https://example.com/p/Ab_c-9/', 'Ab_c-9'],
    ['P/abc', null],
    ['two words', null],
    ['a'.repeat(65), null],
    ['', null],
    ['https://host/xp/abc', null],
  ])('%s gives %s', (text, slug) => {
    expect(parseCloudSlug(text)).toBe(slug);
  });

  it('a text that is no document link opens nothing and says so', async () => {
    await openCloudDoc('two words');
    expect(useAppStore.getState().tabs).toHaveLength(0);
    expect(shell.notices).toEqual(['Not a Kova Cloud document link.']);
  });
});

describe('opening a cloud document', () => {
  it('reads it signed, names the tab from the header, remembers the author and caches the text', async () => {
    let whileLoading: string | undefined;
    shell.route = (r: FakeRequest) => {
      whileLoading ??= tabOf('abc')?.rawMarkdown;
      return r.url.endsWith('/raw')
        ? {
            status: 200,
            headers: { 'X-Doc-Title': encodeURIComponent('Hello — world'), 'x-author-handle': 'ann', etag: '"v1"' },
            body: '# Hello\n',
          }
        : { status: 200, body: '{"links":{}}' };
    };
    await openCloudDoc('abc', 'Given');
    expect(whileLoading).toBe(LOADING_PLACEHOLDER);
    expect(tabOf('abc')).toMatchObject({ name: 'Hello — world', rawMarkdown: '# Hello\n', kind: 'doc' });
    const [read] = rawReads();
    expect(read.url).toBe(`${BASE}/api/p/abc/raw`);
    expect(read.headers['X-Kova-Sig']).toMatch(/^v1\.\d+\.[0-9a-f]{64}$/);
    expect(read.headers['User-Agent']).toMatch(/^kova-md\//);
    await vi.waitFor(() => expect(shell.files.get(`${CACHE}/manifest.json`)).toBeDefined());
    expect(shell.requests.some((r) => r.url === `${BASE}/api/authors/ann/links`)).toBe(true);
    expect(shell.files.get(`${CACHE}/abc.md`)).toBe('# Hello\n');
    expect(JSON.parse(shell.files.get(`${CACHE}/manifest.json`)!).abc).toMatchObject({
      etag: '"v1"',
      title: 'Hello — world',
      handle: 'ann',
    });
  });

  it('names the tab after the slug without a title header', async () => {
    shell.route = () => ({ status: 200, body: 'text' });
    await openCloudDoc('abc', 'Given');
    expect(tabOf('abc')?.name).toBe('abc');
  });

  it.each([
    [404, 'Document not found — it may be unpublished.'],
    [429, 'Reading limit reached for now. Try again in a few minutes.'],
    [503, 'Cloud error: 503'],
    [0, 'Network error — is Kova Cloud reachable?'],
  ])('a reply of %s shows its notice in the tab and caches nothing', async (status, message) => {
    shell.route = () => ({ status });
    await openCloudDoc('abc', 'Given');
    expect(tabOf('abc')).toMatchObject({
      name: 'Given',
      rawMarkdown: `> ⚠ ${message}\n\n\`127.0.0.1:7777/p/abc\``,
    });
    await settle();
    expect(shell.files.has(`${CACHE}/abc.md`)).toBe(false);
  });

  it('an open document is only activated, without a request', async () => {
    useAppStore.getState().addCloudDocTab('abc', 'Kept', 'old text');
    useAppStore.getState().addHomeTab();
    await openCloudDoc(`${BASE}/p/abc`);
    const state = useAppStore.getState();
    expect(state.activeTabId).toBe(tabOf('abc')!.id);
    expect(tabOf('abc')?.rawMarkdown).toBe('old text');
    expect(shell.requests).toHaveLength(0);
  });
});

describe('revalidation', () => {
  const seedCache = (etag: string | null) => {
    shell.files.set(`${CACHE}/abc.md`, 'cached text');
    shell.files.set(
      `${CACHE}/manifest.json`,
      JSON.stringify({ abc: { etag, title: 'Cached', handle: 'ann', size: 11, atime: 5 } }),
    );
  };

  it('opens from the cache at once, asks with the tag, and a 304 only refreshes the time', async () => {
    seedCache('"v1"');
    shell.route = (r) => (r.url.endsWith('/raw') ? { status: 304 } : { status: 200, body: '{"links":{}}' });
    await openCloudDoc('abc');
    expect(tabOf('abc')).toMatchObject({ name: 'Cached', rawMarkdown: 'cached text' });
    await vi.waitFor(() => expect(JSON.parse(shell.files.get(`${CACHE}/manifest.json`)!).abc.atime).toBeGreaterThan(5));
    expect(rawReads()[0].headers['If-None-Match']).toBe('"v1"');
    expect(tabOf('abc')?.rawMarkdown).toBe('cached text');
  });

  it('a document unpublished since shows the cached text, then the notice, and leaves the cache', async () => {
    seedCache(null);
    shell.route = (r) => (r.url.endsWith('/raw') ? { status: 404 } : { status: 200, body: '{}' });
    await openCloudDoc('abc');
    expect(tabOf('abc')?.rawMarkdown).toBe('cached text');
    await vi.waitFor(() => expect(tabOf('abc')?.rawMarkdown).toMatch(/^> ⚠ Document not found/));
    expect(rawReads()[0].headers['If-None-Match']).toBeUndefined();
    expect(shell.files.get(`${CACHE}/abc.md`)).toBe('');
    expect(JSON.parse(shell.files.get(`${CACHE}/manifest.json`)!).abc).toBeUndefined();
  });

  it('a newer text replaces the cached one in the tab and in the cache', async () => {
    seedCache('"v1"');
    shell.route = (r) =>
      r.url.endsWith('/raw')
        ? { status: 200, headers: { 'x-doc-title': 'New', etag: '"v2"' }, body: 'new text' }
        : { status: 200, body: '{}' };
    await openCloudDoc('abc');
    await vi.waitFor(() => expect(shell.files.get(`${CACHE}/abc.md`)).toBe('new text'));
    expect(tabOf('abc')).toMatchObject({ name: 'New', rawMarkdown: 'new text' });
  });

  it('a failing revalidation leaves the cached text', async () => {
    seedCache('"v1"');
    shell.route = (r) => (r.url.endsWith('/raw') ? { status: 500 } : { status: 0 });
    await openCloudDoc('abc');
    await settle();
    expect(tabOf('abc')?.rawMarkdown).toBe('cached text');
  });
});

describe('wiki links of cloud documents', () => {
  it('follow the author link map, and tell what is missing', async () => {
    shell.route = (r) => {
      if (r.url.endsWith('/api/p/abc/raw'))
        return { status: 200, headers: { 'x-author-handle': 'ann' }, body: '[[Intro]]' };
      if (r.url.endsWith('/api/p/next/raw')) return { status: 200, body: 'next' };
      return { status: 200, body: '{"links":{"Next part":"next"}}' };
    };
    await openCloudWikilink('kova-cloud://abc', 'Intro');
    expect(shell.notices).toEqual(['Galaxy unknown for this document — reopen it and try again.']);
    await openCloudDoc('abc');
    await openCloudWikilink('kova-cloud://abc', 'Intro');
    expect(shell.notices.at(-1)).toBe('"Intro" isn\'t published in @ann.');
    await openCloudWikilink('kova-cloud://abc', 'Next part');
    expect(tabOf('next')).toMatchObject({ rawMarkdown: 'next' });
    expect(shell.requests.filter((r) => r.url.endsWith('/links'))).toHaveLength(1);
  });
});

describe('saving a cloud document to the library', () => {
  it('leaves out raw HTML and ends with exactly one empty line before where it came from', async () => {
    const text =
      '# Title\n\n<div onclick="x()">boxed</div>\n\nA <b>bold</b> word and `<i>code</i>`.\n\n```html\n<p>kept</p>\n```\n\n\n';
    expect(await localCopyText(text, 'abc')).toBe(
      '# Title\n\n\n\nA bold word and `<i>code</i>`.\n\n```html\n<p>kept</p>\n```\n\n<!-- saved from http://127.0.0.1:7777/p/abc -->\n',
    );
  });

  it('leaves no tag behind that only appears once another is taken out', async () => {
    expect(await stripRawHtml('x <<b>script>alert(1)<</b>/script> y')).not.toMatch(/<script>/);
  });

  it('turns the tab into a local draft and saves it', async () => {
    useAppStore.getState().addCloudDocTab('abc', 'Cloud doc', 'Body <span>x</span>\n');
    await saveCloudDocToZeph();
    const tab = useAppStore.getState().tabs[0];
    expect(tab).toMatchObject({ path: '', name: 'Cloud doc', docDirty: true });
    expect(tab.rawMarkdown).toBe(`Body x\n\n<!-- saved from ${BASE}/p/abc -->\n`);
    expect(saveActiveDoc).toHaveBeenCalledTimes(1);
  });

  it('refuses a tab that is no cloud document', async () => {
    useAppStore.getState().addTab('/notes/a.md', 'text');
    await saveCloudDocToZeph();
    expect(shell.notices).toEqual(['Active tab is not a cloud document.']);
    expect(saveActiveDoc).not.toHaveBeenCalled();
  });
});
