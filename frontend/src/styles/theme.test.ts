// The theme's text colours against the backgrounds they are drawn on: at
// least 4.5:1 in the light and the dark theme, the mixed colours included.

import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const sheet = readFileSync(new URL('./theme.css', import.meta.url), 'utf8');
const documentSheet = readFileSync(new URL('./document.css', import.meta.url), 'utf8');

type Rgb = [number, number, number];

function hexOf(block: string, name: string): Rgb {
  const found = new RegExp(`${name}:\\s*#([0-9a-f]{6})`, 'i').exec(block);
  if (!found) throw new Error(`${name} has no hex value`);
  const hex = found[1];
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb;
}

const mix = (a: Rgb, b: Rgb, share: number): Rgb => a.map((v, i) => v * share + b[i] * (1 - share)) as Rgb;

function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((c) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const lightBlock = sheet.slice(0, sheet.indexOf('@media screen'));
const darkBlock = sheet.slice(sheet.indexOf('@media screen'));
const WHITE: Rgb = [255, 255, 255];

const themes = {
  light: { block: lightBlock, softShare: 0.65, ink: (text: Rgb, bg: Rgb) => mix(text, bg, 0.9) },
  // the dark ink at its softest setting (all text colour, no white)
  dark: { block: darkBlock, softShare: 0.72, ink: (text: Rgb) => mix(text, WHITE, 1) },
};

describe.each(Object.entries(themes))('the %s theme', (_, theme) => {
  const c = (name: string) => hexOf(theme.block, name);
  const bg = c('--bg-color');
  const text = c('--text-color');
  const soft = mix(text, bg, theme.softShare);
  const ink = theme.ink(text, bg);
  const grounds = { page: bg, code: c('--code-bg'), side: c('--sidebar-bg') };

  it.each(Object.entries(grounds))(
    'keeps text, ink, soft text and links readable on the %s background',
    (_, ground) => {
      for (const colour of [text, ink, soft, c('--link-color')])
        expect(contrast(colour, ground)).toBeGreaterThanOrEqual(4.5);
    },
  );

  it("keeps the document blocks' palette inks readable on the page and code backgrounds", () => {
    for (const word of ['blue', 'yellow', 'purple', 'green', 'red', 'gray', 'right', 'wrong'])
      for (const ground of [grounds.page, grounds.code])
        expect(contrast(c(`--qn-${word}-ink`), ground), word).toBeGreaterThanOrEqual(4.5);
  });

  it('keeps text readable on hovered and on accent-filled controls', () => {
    expect(contrast(text, c('--hover-bg'))).toBeGreaterThanOrEqual(4.5);
    expect(contrast(c('--on-accent'), c('--accent-color'))).toBeGreaterThanOrEqual(4.5);
  });
});

describe('syntax colours', () => {
  const light = documentSheet.slice(0, documentSheet.indexOf('@media screen'));
  const dark = documentSheet.slice(documentSheet.indexOf('@media screen'));
  const names = [
    'keyword',
    'string',
    'number',
    'function',
    'type',
    'builtin',
    'comment',
    'attr',
    'symbol',
    'meta',
    'text',
  ];
  it.each([
    ['light', light, hexOf(lightBlock, '--code-bg')],
    ['dark', dark, hexOf(darkBlock, '--code-bg')],
  ])('read at 4.5:1 on the %s code background', (_, block, codeBg) => {
    for (const name of names) expect(contrast(hexOf(block, `--hl-${name}`), codeBg), name).toBeGreaterThanOrEqual(4.5);
  });
});

describe('library statement colours', () => {
  const light = documentSheet.slice(documentSheet.indexOf('--runel-anchor'));
  const dark = documentSheet.slice(documentSheet.indexOf(':root.dark .markdown-body {'));
  it.each([
    ['light', light, hexOf(lightBlock, '--code-bg')],
    ['dark', dark, hexOf(darkBlock, '--code-bg')],
  ])('read at 4.5:1 on the %s code background', (_, block, codeBg) => {
    for (const name of ['anchor', 'arrow', 'mod', 'key', 'string', 'number', 'comment'])
      expect(contrast(hexOf(block, `--runel-${name}`), codeBg), name).toBeGreaterThanOrEqual(4.5);
  });
});
