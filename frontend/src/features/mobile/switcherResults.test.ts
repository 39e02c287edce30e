// The quick switcher's lists: commands after ">", notes from tabs and recent
// files, the "Create note" row, and the age of the last sync.

import { describe, expect, it } from 'vitest';
import type { Command } from '../../core/registries/registries';
import { createTab } from '../../core/store/appStore';
import { commandResults, createNoteTitle, noteEntries, noteResults, syncAge } from './switcherResults';

// A scorer that rates a title by how early the query occurs in it.
const score = (query: string, text: string) => {
  const at = text.toLowerCase().indexOf(query.toLowerCase());
  return at < 0 ? 0 : 100 - at;
};

const commands: Command[] = Array.from({ length: 20 }, (_, i) => ({
  id: `c${i}`,
  title: i === 3 ? 'Open Today' : i === 7 ? 'Reopen Today' : `Command ${i}`,
  run() {},
}));

describe('command mode', () => {
  it('lists the last 14 registered commands for ">" alone', () => {
    const listed = commandResults('>', commands, score);
    expect(listed.map((c) => c.id)).toEqual(commands.slice(6).map((c) => c.id));
    expect(commandResults('>   ', commands, score)).toHaveLength(14);
  });

  it('lists the matches with the best last, next to the input', () => {
    expect(commandResults('> today', commands, score).map((c) => c.title)).toEqual(['Reopen Today', 'Open Today']);
  });
});

describe('note mode', () => {
  const tabs = [
    createTab('t1', 'doc', { path: '/n/Plan.md', name: 'Plan.md' }),
    createTab('t2', 'doc', { path: '/n/Plan.md', name: 'Plan.md' }),
    createTab('t3', 'doc', { path: '', name: '' }),
    createTab('t4', 'web', { path: 'https://x', name: 'Web' }),
    createTab('t5', 'canvas', { path: '', name: 'Board' }),
  ];
  const entries = noteEntries(tabs, ['/n/Plan.md', '/n/Ideas.md']);

  it('lists open documents and canvases once, then recent files not already open', () => {
    expect(entries.map((e) => [e.label, e.open])).toEqual([
      ['Plan.md', true],
      ['Untitled', true],
      ['Board', true],
      ['Ideas.md', false],
    ]);
  });

  it('takes the first 12 without a query and the best matches with one', () => {
    const many = noteEntries(
      [],
      Array.from({ length: 15 }, (_, i) => `/r/n${i}.md`),
    );
    expect(noteResults('', many, score)).toHaveLength(12);
    expect(noteResults('ide', entries, score).map((e) => e.label)).toEqual(['Ideas.md']);
  });

  it('offers "Create note" unless a listed label is the query in any case', () => {
    expect(createNoteTitle(' plan.MD ', entries)).toBeNull();
    expect(createNoteTitle('  Shopping  ', entries)).toBe('Shopping');
    expect(createNoteTitle('   ', entries)).toBeNull();
  });
});

describe('sync age', () => {
  const now = 10_000_000;
  it.each([
    [30_000, 'now'],
    [5 * 60_000, '5m'],
    [59 * 60_000 + 59_000, '59m'],
    [90 * 60_000, '2h'],
    [5 * 3_600_000, '5h'],
  ])('a sync %i ms ago shows %s', (ago, text) => {
    expect(syncAge(now - ago, now)).toBe(text);
  });
});
