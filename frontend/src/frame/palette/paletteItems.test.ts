import { describe, expect, it } from 'vitest';
import type { Command } from '../../core/registries/registries';
import { collectCandidates, createFileRanker, itemHeaders, rankItems, togglePalette } from './paletteItems';

const command = (id: string, title: string): Command => ({ id, title, run: () => {} });
const commands = [
  command('kova.core.save', 'File: Save'),
  command('kova.core.saveAs', 'File: Save As…'),
  command('kova.core.toggleTheme', 'View: Toggle Theme'),
  command('kova.core.openFile', 'File: Open…'),
];

describe('collectCandidates', () => {
  it('lists a path once under its first source and skips empty and cloud paths', () => {
    const list = collectCandidates(['/a/x.md', ''], ['/a/x.md', '/b/y.md', 'kova-cloud://s'], ['/b/y.md', '/c/z.md']);
    expect(list).toEqual([
      { path: '/a/x.md', name: 'x.md', source: 'open' },
      { path: '/b/y.md', name: 'y.md', source: 'recent' },
      { path: '/c/z.md', name: 'z.md', source: 'zeph' },
    ]);
  });

  it('names a Windows path by its last segment', () => {
    expect(collectCandidates(['C:\\notes\\a.md'], [], [])[0].name).toBe('a.md');
  });
});

describe('rankItems', () => {
  const candidates = collectCandidates(['/a/open.md'], ['/r/recent.md'], ['/z/library.md']);

  it('lists every command in registration order for ">"', () => {
    const items = rankItems('>', commands, candidates);
    expect(items.map((i) => (i.kind === 'command' ? i.id : ''))).toEqual(commands.map((c) => c.id));
    expect(itemHeaders('>', items)).toEqual(['Commands', null, null, null]);
  });

  it('ranks "Save As" first for "save as"', () => {
    const items = rankItems('> save as', commands, candidates);
    expect(items[0]).toMatchObject({ id: 'kova.core.saveAs' });
    expect(items).toHaveLength(1);
  });

  it('shows only open and recent files, under their headers, for an empty text', () => {
    const items = rankItems('', commands, candidates);
    expect(items.map((i) => (i.kind === 'file' ? i.name : ''))).toEqual(['open.md', 'recent.md']);
    expect(itemHeaders('', items)).toEqual(['Open Editors', 'Recent Files']);
  });

  it('finds a library document once something is typed, without headers', () => {
    const items = rankItems('lib', commands, candidates);
    expect(items.map((i) => (i.kind === 'file' ? i.name : ''))).toEqual(['library.md']);
    expect(itemHeaders('lib', items)).toEqual([null]);
  });

  it('caps file results at 50', () => {
    const many = collectCandidates(
      [],
      [],
      Array.from({ length: 80 }, (_, i) => `/n/note${i}.md`),
    );
    expect(rankItems('note', [], many)).toHaveLength(50);
  });
});

describe('createFileRanker', () => {
  it('gives the same ranking while typing on as a fresh scoring, and widens again on a backspace', () => {
    const many = collectCandidates([], [], ['/a/plan.md', '/a/planet.md', '/b/notes.md', '/plans/x.md', '/p/l/a/n.md']);
    const ranker = createFileRanker(many);
    for (const text of ['p', 'pl', 'pla', 'plan', 'plan ', 'plan x', 'plan', 'no', 'n']) {
      expect(rankItems(text, [], many, ranker)).toEqual(rankItems(text, [], many));
    }
  });
});

describe('togglePalette', () => {
  it.each([
    [false, '', '>', { open: true, seed: '>' }],
    [true, '>', '>', { open: false, seed: '>' }],
    [true, '>', '', { open: true, seed: '' }],
    [true, '', '', { open: false, seed: '' }],
  ])('open %s seed %j asked %j', (open, current, seed, expected) => {
    expect(togglePalette(open, current, seed)).toEqual(expected);
  });
});
