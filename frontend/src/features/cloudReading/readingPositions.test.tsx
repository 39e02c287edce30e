import { beforeEach, describe, expect, it } from 'vitest';
import { continueReadingList, readPositions, saveReadPosition } from './readingPositions';

beforeEach(() => localStorage.clear());

const meta = () => JSON.parse(localStorage.getItem('kova-cloud-readmeta') ?? '{}');

describe('reading positions', () => {
  it('keeps offsets above 50 px and forgets the slug at 50 or less', () => {
    saveReadPosition('abc', 51.4, 'A doc');
    expect(readPositions()).toEqual({ abc: 51 });
    expect(continueReadingList().map((e) => e.slug)).toEqual(['abc']);
    saveReadPosition('abc', 50, 'A doc');
    expect(readPositions()).toEqual({});
    expect(meta()).toEqual({});
    expect(continueReadingList()).toEqual([]);
  });

  it('keeps 200 slugs, dropping the first added even when it was saved again later', () => {
    for (let i = 0; i < 200; i++) saveReadPosition(`s${i}`, 100, `t${i}`);
    saveReadPosition('s0', 300, 't0');
    saveReadPosition('s200', 100, 't200');
    const slugs = Object.keys(readPositions());
    expect(slugs).toHaveLength(200);
    expect(slugs).not.toContain('s0');
    expect(slugs).toContain('s200');
  });

  it('lists only titled positions, newest first', () => {
    saveReadPosition('untitled', 400);
    saveReadPosition('old', 400, 'Old');
    const m = meta();
    m.old.at = 1;
    localStorage.setItem('kova-cloud-readmeta', JSON.stringify(m));
    saveReadPosition('new', 400, 'New');
    expect(continueReadingList().map((e) => e.slug)).toEqual(['new', 'old']);
  });

  it('reads a broken object as empty', () => {
    localStorage.setItem('kova-cloud-readpos', '{not json');
    expect(readPositions()).toEqual({});
    saveReadPosition('abc', 90);
    expect(readPositions()).toEqual({ abc: 90 });
  });
});
