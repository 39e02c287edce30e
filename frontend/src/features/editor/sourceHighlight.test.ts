import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { sourceHighlightStyle } from './sourceHighlight';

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
