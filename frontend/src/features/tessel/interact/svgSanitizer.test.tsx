import { describe, expect, it } from 'vitest';
import { applySvgOutput } from './svgDiff';
import { isSafeSvgUrl, sanitizeSvgMarkup } from './svgSanitizer';

const SVG = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"';
const clean = (inner: string) => sanitizeSvgMarkup(`<svg ${SVG}>${inner}</svg>`);

describe('sanitizeSvgMarkup keeps', () => {
  it.each([
    ['<use href="#dot"/>', 'href="#dot"'],
    ['<image href="data:image/png;base64,AAAA"/>', 'href="data:image/png;base64,AAAA"'],
    ['<a href="notes/page.md"><text>x</text></a>', 'href="notes/page.md"'],
    ['<rect style="fill:red" width="4"/>', 'style="fill:red"'],
    ['<style>rect { fill: blue }</style>', '<style>'],
    ['<g clip-path="url(#clip)"/>', 'clip-path="url(#clip)"'],
    ['<animate attributeName="cx" from="0" to="10" dur="1s"/>', '<animate'],
    ['<text>a &amp; b</text>', 'a &amp; b'],
    ['<text>a & b</text>', 'a &amp; b'],
  ])('%s', (inner, kept) => {
    expect(clean(inner)).toContain(kept);
  });
});

describe('sanitizeSvgMarkup drops', () => {
  it.each([
    ['<script>alert(1)</script>', '<script'],
    ['<foreignObject><div>x</div></foreignObject>', 'foreignObject'],
    ['<rect onclick="alert(1)" width="4"/>', 'onclick'],
    ['<rect ONLOAD="alert(1)"/>', 'ONLOAD'],
    ['<a href="https://example.com"><text>x</text></a>', 'example.com'],
    ['<a xlink:href="javascript:alert(1)"><text>x</text></a>', 'javascript'],
    ['<a href="java\tscript:alert(1)"><text>x</text></a>', 'script:'],
    ['<a href="java&#10;script:alert(1)"><text>x</text></a>', 'script:'],
    ['<image href="//cdn.example/x.png"/>', 'cdn.example'],
    ['<image href="data:text/html,hi"/>', 'data:text'],
    ['<a href="a\\b"><text>x</text></a>', 'a\\b'],
    ['<image src="http://x/y.png"/>', 'x/y.png'],
    ['<rect fill="url(https://x.example/p.svg#g)"/>', 'x.example'],
    ['<rect style="fill:url(http://x.example/a)"/>', 'x.example'],
    ['<a href="#a"><set attributeName="href" to="javascript:alert(1)"/></a>', '<set'],
    ['<rect><animate attributeName="onclick" to="alert(1)"/></rect>', '<animate'],
    ['<a><animate attributeName="xlink:href" values="javascript:alert(1)"/></a>', '<animate'],
    ['<svg:script xmlns:svg="http://www.w3.org/2000/svg">alert(1)</svg:script>', 'alert'],
  ])('%s', (inner, gone) => {
    expect(clean(inner)).not.toContain(gone);
  });

  it('gives nothing for a script root and for empty text', () => {
    expect(sanitizeSvgMarkup(`<script ${SVG}>alert(1)</script>`)).toBe('');
    expect(sanitizeSvgMarkup('   ')).toBe('');
  });

  it('shows a parse error with the message and the source as given', () => {
    const out = sanitizeSvgMarkup('<svg><rect></svg>');
    expect(out.startsWith('<pre class="qn-svg-error"')).toBe(true);
    expect(out).toContain('SVG parse error:\n');
    expect(out).toContain('\n\nSource:\n&lt;svg&gt;&lt;rect&gt;&lt;/svg&gt;</pre>');
  });
});

describe('isSafeSvgUrl', () => {
  it.each([
    ['#a', true],
    ['data:image/svg+xml;base64,AA', true],
    ['img/a.png', true],
    ['JavaScript:alert(1)', false],
    ['\u0001javascript:x', false],
    ['//host/x', false],
    ['mailto:a@b', false],
  ])('%j is %s', (url, safe) => {
    expect(isSafeSvgUrl(url)).toBe(safe);
  });
});

describe('applySvgOutput', () => {
  const draw = (output: HTMLElement, inner: string, open = `<svg ${SVG} width="10">`) =>
    applySvgOutput(output, `${open}${inner}</svg>`);

  it('updates only the changed attribute of a live circle', () => {
    const output = document.createElement('div');
    draw(output, '<circle id="c" cx="1" cy="2"/>');
    const circle = output.querySelector('circle')!;
    draw(output, '<circle id="c" cx="5" cy="2"/>');
    expect(output.querySelector('circle')).toBe(circle);
    expect(circle.getAttribute('cx')).toBe('5');
  });

  it('keeps nodes with ids when they change places and removes a dropped id', () => {
    const output = document.createElement('div');
    draw(output, '<rect id="a"/><rect id="b"/><rect id="c"/>');
    const [a, b] = [...output.querySelectorAll('rect')];
    draw(output, '<rect id="b"/><rect id="a"/>');
    const now = [...output.querySelectorAll('rect')];
    expect(now).toEqual([b, a]);
    expect(output.querySelector('#c')).toBeNull();
  });

  it('recovers from a parse error on the next valid redraw', () => {
    const output = document.createElement('div');
    draw(output, '<rect>');
    expect(output.textContent).toContain('SVG parse error:');
    draw(output, '<rect id="a"/>');
    expect(output.querySelector('svg rect')).not.toBeNull();
  });

  it('adds the SVG namespace a template left out, so inserted elements are SVG', () => {
    const output = document.createElement('div');
    draw(output, '<circle id="a"/>', '<svg width="10">');
    draw(output, '<circle id="a"/><rect id="b" xlink:href="#a"/>', '<svg width="10">');
    expect(output.querySelector('rect')!.namespaceURI).toBe('http://www.w3.org/2000/svg');
  });
});
