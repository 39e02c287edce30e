// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { blockRemoteEmbeds } from '../view/blockRemoteEmbeds';
import { isSafeImageUrl, isSafeLinkUrl, isSafeSrcset } from './safeUrls';
import { localDocProcessor, cloudDocProcessor } from './createDocProcessor';
import { runDocPipeline } from './runDocPipeline';

const doc = (html: string) => new DOMParser().parseFromString(html, 'text/html').body;
const local = async (text: string) => doc((await runDocPipeline(localDocProcessor, text, true)).html);
const cloud = async (text: string) => doc((await runDocPipeline(cloudDocProcessor, text, true)).html);

describe('link addresses', () => {
  test.each([
    ['https://example.com/a?b#c', true],
    ['http://example.com', true],
    ['HTTPS://EXAMPLE.COM', true],
    ['mailto:someone@example.com', true],
    ['tel:+4912345', true],
    ['#section', true],
    ['notes/other.md', true],
    ['../up.md#part', true],
    ['/abs/path.md', true],
    ['?query', true],
    ['', true],
    ['javascript:alert(1)', false],
    ['JavaScript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['java\tscript:alert(1)', false],
    ['java\nscript:alert(1)', false],
    ['\u0001javascript:alert(1)', false],
    ['vbscript:msgbox', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['kova-app://localhost/index.html', false],
    ['asset://localhost/%2Fetc%2Fpasswd', false],
    ['file:///etc/passwd', false],
    ['blob:kova-app://x/1', false],
    ['//evil.example/x', false],
    ['/\\evil.example/x', false],
    ['\\\\evil.example', false],
  ])('%j kept: %s', (url, kept) => {
    expect(isSafeLinkUrl(url)).toBe(kept);
  });
});

describe('picture addresses', () => {
  test.each([
    ['pictures/cat.png', true],
    ['https://example.com/cat.png', true],
    ['//example.com/cat.png', true],
    ['asset://localhost/%2Fhome%2Fme%2Fcat.png', true],
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/jpeg;base64,/9j/', true],
    ['data:image/svg+xml,<svg onload=alert(1)>', false],
    ['data:text/html,<b>x</b>', false],
    ['javascript:alert(1)', false],
    ['kova-app://localhost/logo.png', false],
    ['asset://elsewhere/cat.png', false],
    ['file:///home/me/cat.png', false],
  ])('%j kept: %s', (url, kept) => {
    expect(isSafeImageUrl(url)).toBe(kept);
  });

  test('a srcset is kept only when every candidate is', () => {
    expect(isSafeSrcset('a.png 1x, https://example.com/b.png 2x')).toBe(true);
    expect(isSafeSrcset('a.png 1x, javascript:alert(1) 2x')).toBe(false);
  });
});

describe('the pipeline applies the rule', () => {
  test.each([
    ['[x](javascript:alert(1))'],
    ['[x](data:text/html,hi)'],
    ['[x](kova-app://localhost/index.html)'],
    ['[x](asset://localhost/secret)'],
    ['[x][r]\n\n[r]: javascript:alert(1)'],
    ['<javascript:alert(1)>'],
  ])('refused link %j keeps its text', async (text) => {
    for (const body of [await local(text), await cloud(text)]) {
      const a = body.querySelector('a');
      expect(a).not.toBeNull();
      expect(a!.hasAttribute('href')).toBe(false);
      expect(a!.textContent).not.toBe('');
    }
  });

  test('a refused link keeps its address only as inert text for the click to name', async () => {
    const a = (await local('[f](ftp://host/file)')).querySelector('a')!;
    expect(a.hasAttribute('href')).toBe(false);
    expect(a.getAttribute('data-refused-href')).toBe('ftp://host/file');
  });

  test.each([
    ['[x](https://example.com)', 'https://example.com'],
    ['[x](other.md#part)', 'other.md#part'],
    ['[x](#top)', '#top'],
    ['[x](mailto:a@example.com)', 'mailto:a@example.com'],
  ])('allowed link %j stays', async (text, href) => {
    expect((await local(text)).querySelector('a')!.getAttribute('href')).toBe(href);
  });

  test.each([
    ['![p](javascript:alert(1))', null],
    ['![p](kova-app://localhost/x.png)', null],
    ['![p](data:image/svg+xml,<svg/>)', null],
    ['![p](cat.png)', 'cat.png'],
    ['![p](https://example.com/cat.png)', 'https://example.com/cat.png'],
  ])('picture %j has src %j', async (text, src) => {
    const img = (await local(text)).querySelector('img')!;
    expect(img.getAttribute('src')).toBe(src);
    expect(img.getAttribute('alt')).toBe('p');
  });

  test.each([
    ['![](blob:kova-app://localhost/1)', '[image blocked: use ```image fenced block]'],
    ['![](data:image/svg+xml,<svg/>)', '[image blocked: use ```image fenced block]'],
    ['![plan](blob:kova-app://localhost/1)', 'plan'],
  ])('refused picture %j reaches the view as a blocked image', async (text, alt) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const body = await local(text);
    blockRemoteEmbeds(body);
    const img = body.querySelector('img')!;
    expect(img.hasAttribute('src')).toBe(false);
    expect(img.hasAttribute('data-qn-refused-src')).toBe(false);
    expect(img.getAttribute('data-qn-image-rejected')).toBe('1');
    expect(img.getAttribute('alt')).toBe(alt);
    expect(warn.mock.calls[0][0]).toContain('[kova-md] image src rejected');
    warn.mockRestore();
  });

  test('raw HTML addresses pass the same rule', async () => {
    const body = await local(
      [
        '<a href="kova-app://localhost/">a</a>',
        '<a href="asset://localhost/x">b</a>',
        '<a href="https://example.com">c</a>',
        '<img src="kova-app://localhost/x.png" alt="d">',
        '<img src="data:image/png;base64,AAAA" alt="e">',
        '<map name="m"><area href="kova-app://localhost/" alt="f"></map>',
        '<svg><a xlink:href="data:text/html,x"><text>g</text></a></svg>',
        '<video poster="kova-app://localhost/p.png"></video>',
        '<svg><image href="data:image/png;base64,AAAA"></image><image href="kova-app://localhost/x.png"></image></svg>',
        '<table background="javascript:alert(1)"><tr><td>h</td></tr></table>',
      ].join('\n'),
    );
    const anchors = body.querySelectorAll('a');
    expect(anchors[0].hasAttribute('href')).toBe(false);
    expect(anchors[1].hasAttribute('href')).toBe(false);
    expect(anchors[2].getAttribute('href')).toBe('https://example.com');
    const imgs = body.querySelectorAll('img');
    expect(imgs[0].hasAttribute('src')).toBe(false);
    expect(imgs[1].getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(body.querySelector('area')!.hasAttribute('href')).toBe(false);
    expect(body.querySelector('svg a')!.hasAttribute('xlink:href')).toBe(false);
    expect(body.querySelector('video')!.hasAttribute('poster')).toBe(false);
    const pictures = body.querySelectorAll('svg image');
    expect(pictures[0].getAttribute('href')).toBe('data:image/png;base64,AAAA');
    expect(pictures[1].hasAttribute('href')).toBe(false);
    expect(body.querySelector('table')!.hasAttribute('background')).toBe(false);
  });
});
