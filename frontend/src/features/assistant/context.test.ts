import { describe, expect, it } from 'vitest';
import {
  buildDocumentContext,
  classifyIntent,
  type ContextHost,
  fileBaseName,
  lookUpTesselSection,
  truncateForContext,
} from './context';

describe('classifyIntent', () => {
  it.each([
    ['open the sidebar', 'drive'],
    ['open my notes', 'knowledge'],
    ['show the theme', 'knowledge'],
    ['', 'knowledge'],
    ['open the settings', 'drive'],
    [`toggle ${'x'.repeat(60)}`, 'knowledge'],
    ['切换到深色', 'drive'],
  ])('%j is %s', (text, intent) => {
    expect(classifyIntent(text)).toBe(intent);
  });
});

describe('text helpers', () => {
  it.each([
    ['C:\\notes\\plan.md', 'plan.md'],
    ['docs/folder/', 'folder'],
    ['plain', 'plain'],
  ])('fileBaseName(%j) is %j', (path, name) => {
    expect(fileBaseName(path)).toBe(name);
  });

  it('cuts at the limit and names the full length', () => {
    expect(truncateForContext('a'.repeat(24000), 24000)).toBe('a'.repeat(24000));
    expect(truncateForContext('a'.repeat(24001), 24000)).toBe(
      `${'a'.repeat(24000)}\n…(truncated; full text 24001 chars)`,
    );
  });
});

function host(
  over: Partial<ContextHost> & { files?: Record<string, string>; related?: { path: string; score: number }[] },
) {
  const files = over.files ?? {};
  const h: ContextHost = {
    activeDocument: () => null,
    activeTabKind: () => null,
    execute: async () => {
      throw new Error('no document tab (see kova.core.tabs)');
    },
    library: { hydrate: async () => {}, index: { related: () => over.related ?? [] } },
    readFile: async (p) => files[p] ?? Promise.reject(new Error('ENOENT')),
    ...over,
  };
  return h;
}

describe('buildDocumentContext', () => {
  it('labels an unsaved draft and asks for no related documents', async () => {
    const h = host({
      execute: async () => JSON.stringify({ name: 'Ideas', path: null, dirty: true, content: 'draft text' }),
      related: [{ path: '/n/r.md', score: 1 }],
      files: { '/n/r.md': 'related' },
    });
    expect(await buildDocumentContext(h, '', 4)).toEqual({
      blocks: ['## Current document: Ideas (unsaved draft)\n\ndraft text'],
      sources: ['Ideas'],
    });
  });

  it('falls back to the file, skips the current and unreadable documents, and overshoots the budget by one at most', async () => {
    const files: Record<string, string> = { '/n/cur.md': 'current', '/n/blank.md': '   ' };
    const related = [
      { path: '/n/cur.md', score: 3 },
      { path: '/n/missing.md', score: 2.5 },
      { path: '/n/blank.md', score: 2 },
    ];
    for (let i = 0; i < 5; i++) {
      files[`/n/r${i}.md`] = 'r'.repeat(1500);
      related.push({ path: `/n/r${i}.md`, score: i === 0 ? 1.4 : 2 });
    }
    const ctx = await buildDocumentContext(host({ activeDocument: () => '/n/cur.md', files, related }), '', 1);
    expect(ctx.sources).toEqual(['/n/cur.md', '/n/r0.md', '/n/r1.md', '/n/r2.md', '/n/r3.md']);
    expect(ctx.blocks[1].startsWith('## Related document: r0.md (relevance 1.4)\n\n')).toBe(true);
    expect(ctx.blocks[2]).toContain('(relevance 2.0)');
    const related4 = ctx.blocks.slice(1).map((b) => b.slice(b.indexOf('\n\n') + 2));
    expect(related4.reduce((n, t) => n + t.length, 0)).toBe(4140);
  });
});

describe('lookUpTesselSection', () => {
  it('finds a section by number, cuts long ones, scores words and says when nothing matches', async () => {
    expect((await lookUpTesselSection('§16')).startsWith('## 16. For LLM authors')).toBe(true);
    expect(await lookUpTesselSection('16.')).toBe(await lookUpTesselSection('16'));
    const listing = await lookUpTesselSection('  ');
    expect(listing.split('\n')[1]).toBe('- Table of Contents');
    expect((await lookUpTesselSection('chart')).startsWith('## 6.')).toBe(true);
    const nothing = await lookUpTesselSection('Zzqxv');
    expect(nothing.startsWith('No protocol section matched "Zzqxv". Sections:\n- Table of Contents')).toBe(true);
    // The embedded reference has no section above the 12000-character cut: each comes back whole.
    expect((await lookUpTesselSection('10')).endsWith('…(section truncated; ask for a narrower topic)')).toBe(false);
    await expect(lookUpTesselSection(16)).rejects.toThrow();
  });
});
