import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import type { Tree } from '@lezer/common';
import { highlightTree } from '@lezer/highlight';
import { sourceHighlightStyle, treeAround } from './sourceHighlight';
import { sourceMarkdown } from './sourceMarkdown';
import { mixedDocument } from '../../test/mixedMarkdown';

describe('the source editor colours', () => {
  it('come from the syntax palette that both themes define', () => {
    const rules = sourceHighlightStyle.module!.getRules();
    const colours = [...rules.matchAll(/color:\s*([^;}]+)/g)].map((m) => m[1].trim());
    expect(colours.length).toBeGreaterThan(5);
    const sheet = readFileSync(new URL('../../styles/document.css', import.meta.url), 'utf8');
    const dark = sheet.slice(sheet.indexOf('@media screen'));
    for (const colour of colours) {
      const name = /^var\((--hl-[a-z]+)\)$/.exec(colour)?.[1];
      expect(name, colour).toBeDefined();
      expect(sheet.indexOf(`${name}:`), name).toBeLessThan(sheet.indexOf('@media screen'));
      expect(dark, name).toContain(`${name}:`);
    }
  });
});

describe('the source editor highlighting', () => {
  const text = mixedDocument(200) + 'A ~~struck~~ word, <https://example.com> and a\\ break.\n';
  const tree = sourceMarkdown().language.parser.parse(text);
  const spans = (walked: Tree, from: number, to: number) => {
    const found: string[] = [];
    highlightTree(
      walked,
      sourceHighlightStyle,
      (start, end, style) => found.push(`${start}-${end} ${style}`),
      from,
      to,
    );
    return found;
  };
  const blocks = (walked: Tree, from = 0, to = text.length) => {
    let count = 0;
    const cursor = walked.cursor();
    if (cursor.firstChild()) {
      do {
        if (cursor.to >= from && cursor.from <= to) count++;
      } while (cursor.nextSibling());
    }
    return count;
  };

  it.each([
    ['the start', 0, 3000],
    ['the middle', 40_000, 43_000],
    ['the end', text.length - 3000, text.length],
    ['a range from inside one block to inside another', 20_003, 20_411],
    ['an empty range', 30_000, 30_000],
  ])('marks %s as the whole tree would, walking only the blocks there', (_case, from, to) => {
    const around = treeAround(tree, from, to);
    expect(spans(around, from, to)).toEqual(spans(tree, from, to));
    if (to > from) expect(spans(around, from, to).length).toBeGreaterThan(0);
    expect(blocks(tree)).toBeGreaterThan(2000);
    expect(blocks(around)).toBeLessThan(blocks(tree, from, to) + 40);
  });
});
