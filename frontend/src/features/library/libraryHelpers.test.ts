import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { findUnlinkedMentions, tensionCandidates } from './connectionsView';
import { dirname, type DocMeta } from './docMeta';
import { categoryHue, graphLabel, labelWidth, placeLabels } from './localGraph';
import { chartableDocPath, createChartCheck, moveDestinations } from './plugin';
import { injectIntoPage, starMapInjection } from './starMap';
import { provideWikilinkCompletions, titleMatchScore } from './wikilinkCompletions';
import { createZephIndex, type ZephIndex } from './zephIndex';
import { readDeepSpace, readGalaxyEdgeTypes } from './galaxySettings';

const doc = (path: string, title: string, extra: Partial<DocMeta> = {}): DocMeta => ({
  path,
  title,
  folder: dirname(path),
  tags: [],
  category: null,
  links: [],
  confidence: null,
  ...extra,
});

function indexOf(docs: DocMeta[]): ZephIndex {
  const index = createZephIndex();
  index.ingest(docs);
  return index;
}

afterEach(() => vi.restoreAllMocks());

describe('wikilink completions', () => {
  it.each([
    ['Rome', '', 0],
    ['Rome', 'rome', 3],
    ['Romeo', 'rome', 2],
    ['Ancient Rome', 'rome', 1],
    ['Paris', 'rome', null],
  ])('titleMatchScore(%s, %s)', (text, query, score) => {
    expect(titleMatchScore(text, query)).toBe(score);
  });

  it('puts the exact title first, then prefixes, then substrings, and offers a concept once', () => {
    const index = indexOf([
      doc('/n/a.md', 'Ancient Rome'),
      doc('/n/sub/b.md', 'Romeo'),
      doc('/n/c.md', 'Rome'),
      doc('/n/d.md', 'Paris'),
    ]);
    index.setConcepts([
      { name: 'ROME', count: 2, refs: [] },
      { name: 'Roman roads', count: 1, refs: [] },
    ]);
    const items = provideWikilinkCompletions(' Rome ', index);
    expect(items.map((i) => i.label)).toEqual(['Rome', 'Romeo', 'Ancient Rome']);
    expect(items[0]).toEqual({ label: 'Rome', detail: 'n', insert: 'Rome]]' });
    expect(items[1]).toEqual({ label: 'Romeo', detail: 'sub', insert: 'Romeo]]' });
    const roman = provideWikilinkCompletions('roma', index);
    expect(roman).toEqual([{ label: 'Roman roads', detail: 'concept · 1', insert: 'Roman roads]]' }]);
  });

  it('offers everything for an empty query, at most 50, in collation order', () => {
    const index = indexOf(Array.from({ length: 60 }, (_, i) => doc(`/n/${i}.md`, `Doc ${String(i).padStart(2, '0')}`)));
    const items = provideWikilinkCompletions('', index);
    expect(items).toHaveLength(50);
    expect(items[0].label).toBe('Doc 00');
    expect(items[49].label).toBe('Doc 49');
  });
});

describe('local graph', () => {
  it('gives a category one stable hue and cuts long labels', () => {
    expect(categoryHue('science')).toBe(categoryHue('science'));
    // FNV-1a of the empty text is the start value.
    expect(categoryHue('')).toBe(2166136261 % 360);
    expect(categoryHue('a')).toBe(0xe40c292c % 360);
    expect(graphLabel('x'.repeat(18))).toBe('x'.repeat(18));
    expect(graphLabel('y'.repeat(19))).toBe(`${'y'.repeat(17)}…`);
  });
});

describe('library settings', () => {
  const reader = (saved: Record<string, unknown>) => ({
    settings: {
      get: async <T>(key: string, fallback: T): Promise<T> => (key in saved ? (saved[key] as T) : fallback),
    },
  });

  it('reads the defaults with nothing saved', async () => {
    const r = reader({}) as never;
    expect(await readDeepSpace(r)).toBe(true);
    expect(await readGalaxyEdgeTypes(r)).toEqual({
      links_to: false,
      located_in: false,
      skeleton: false,
      tagged: false,
      categorized: false,
      tension: true,
    });
  });

  it('takes the older ambient switch as the wikilink default until that is saved', async () => {
    expect((await readGalaxyEdgeTypes(reader({ galaxyAmbientEdges: true }) as never)).links_to).toBe(true);
    const both = reader({ galaxyAmbientEdges: true, 'galaxy.edge.links_to': false });
    expect((await readGalaxyEdgeTypes(both as never)).links_to).toBe(false);
  });
});

describe('star map injection', () => {
  it('adds no published list when there is none and keeps every value inside its script', () => {
    const plain = starMapInjection({ published: [], edgeTypes: { tension: true }, deepSpace: false });
    expect(plain).not.toContain('__ZEPH_PUBLISHED__');
    expect(plain).toContain('window.__ZEPH_DEEP_SPACE__=false;');
    const hostile = starMapInjection({
      published: ['/n/</script><img src=x onerror=alert(1)>.md'],
      focus: '/n/Folder//',
      edgeTypes: {},
      deepSpace: true,
    });
    expect(hostile).toContain('window.__ZEPH_FOCUS__="Folder";');
    expect(hostile.match(/<\/script>/g)).toHaveLength(4);
    expect(hostile).toContain('\\u003c/script>');
  });

  it('inserts right after the first <body>', () => {
    expect(injectIntoPage('<html><body><p>x</p><body></html>', 'HERE')).toBe('<html><body>HERE<p>x</p><body></html>');
  });
});

describe('charting from menus', () => {
  it.each([
    ['/n/a.md', '/n/a.md'],
    ['/n/A.MARKDOWN', '/n/A.MARKDOWN'],
    ['/n/a.kovamd', '/n/a.kovamd'],
    // Reindex never lists these, so charting would last only until the next rescan.
    ['/n/a.mdx', null],
    ['/n/a.txt', null],
    ['kova-cloud://slug.md', null],
    ['file:///n/a.md', null],
    ['', null],
  ])('chartableDocPath(%s)', (path, expected) => {
    expect(chartableDocPath({ path })).toBe(expected);
  });

  it('offers no chart item for another spelling of a charted path', async () => {
    new FakeZephBackend().on('canonicalize_path', (args) => String(args.path).replace('/link', '/real'));
    const index = indexOf([doc('C:\\n\\a.md', 'A'), doc('/real/b.md', 'B')]);
    const check = createChartCheck(index);
    expect(check.canChartDoc({ path: 'c:/n/a.md' })).toBe(false);
    expect(check.canChartDoc({ path: '/link/b.md' })).toBe(true);
    await vi.waitFor(() => expect(check.canChartDoc({ path: '/link/b.md' })).toBe(false));
    expect(check.canChartDoc({ path: '/other/c.md' })).toBe(true);
  });

  it('labels move destinations relative to their root, sorted by label', () => {
    const index = indexOf([doc('/lib/zed/a.md', 'A'), doc('/lib/b.md', 'B')]);
    index.setRoots(['/lib']);
    expect(moveDestinations(index, ['/lib/alpha'])).toEqual([
      { dest: '/lib/alpha', label: 'alpha' },
      { dest: '/lib', label: 'lib' },
      { dest: '/lib/zed', label: 'zed' },
    ]);
  });
});

describe('connections', () => {
  let fake: FakeZephBackend;
  beforeEach(() => {
    fake = new FakeZephBackend();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('finds mentions literally, without the document itself or documents linking to it', async () => {
    const index = indexOf([
      doc('/n/t.md', 'C++ (a.b)'),
      doc('/n/linker.md', 'L', { links: ['/n/t.md'] }),
      doc('/n/mention.md', 'M'),
    ]);
    fake.on('zeph_grep_content', (args) => {
      expect(args).toMatchObject({ query: 'C\\+\\+ \\(a\\.b\\)', ignoreCase: true });
      return ['/n/t.md', '/n/linker.md', '/n/mention.md', '/n/mention.md'].map((path) => ({ path, line: 1, text: '' }));
    });
    expect(await findUnlinkedMentions('/n/t.md', index)).toEqual(['/n/mention.md']);
  });

  it('searches nothing for a short title or a one-document library, and fails quietly', async () => {
    expect(await findUnlinkedMentions('/n/x.md', indexOf([doc('/n/x.md', 'Xy'), doc('/n/y.md', 'Y')]))).toEqual([]);
    expect(await findUnlinkedMentions('/n/x.md', indexOf([doc('/n/x.md', 'Long title')]))).toEqual([]);
    expect(fake.called('zeph_grep_content')).toEqual([]);
    fake.fail('zeph_grep_content', 'boom');
    expect(await findUnlinkedMentions('/n/x.md', indexOf([doc('/n/x.md', 'Long title'), doc('/n/y.md', 'Y')]))).toEqual(
      [],
    );
  });

  it('offers tension candidates by title, the exact one first, without excluded documents', () => {
    const index = indexOf([
      doc('/n/me.md', 'Me'),
      doc('/n/a.md', 'Apple pie'),
      doc('/n/b.md', 'Apple'),
      doc('/n/c.md', 'Crab apple'),
      doc('/n/d.md', 'Done'),
    ]);
    expect(tensionCandidates('apple', '/n/me.md', new Set(), index)).toEqual(['/n/b.md', '/n/a.md', '/n/c.md']);
    expect(tensionCandidates('', '/n/me.md', new Set(['/n/d.md']), index)).toEqual(['/n/b.md', '/n/a.md', '/n/c.md']);
  });
});

describe('local graph labels', () => {
  it('stay inside the picture and clear of each other, the picture growing to hold them', () => {
    const { boxes, top, bottom } = placeLabels(
      [
        { x: 110, y: 20, width: 90 },
        { x: 130, y: 24, width: 90 },
        { x: 215, y: 100, width: 90 },
        { x: 110, y: 180, width: 90 },
        { x: 100, y: 182, width: 90 },
      ],
      220,
      187,
      93,
    );
    expect(boxes.map((b) => [b.x, b.y])).toEqual([
      [110, 20],
      [130, 8],
      [171, 100],
      [110, 180],
      [100, 192],
    ]);
    expect(top).toBe(-5);
    expect(bottom).toBe(196);
  });

  it('are measured wider for CJK characters', () => {
    expect(labelWidth('潮汐')).toBeGreaterThan(labelWidth('ab'));
  });
});
