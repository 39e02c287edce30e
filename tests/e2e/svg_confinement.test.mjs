// A document's SVG pictures stay inside them in the real window: an interact
// picture, one inside tabs, one in a canvas node and an SVG image bring style rules that try an
// overlay over the whole window, a hidden tab strip and reworded text outside,
// and markup that the page's HTML parser would read as live HTML (XHTML inside
// desc, a CDATA section ending desc early, a comment closed at once).

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const NS = 'xmlns="http://www.w3.org/2000/svg"';
const XHTML = 'xmlns="http://www.w3.org/1999/xhtml"';
const overlay =
  'html::before { content: "Session expired"; position: fixed; inset: 0; z-index: 2147483647; background: rgb(200, 0, 0); }';
const hostileStyle =
  `<style>${overlay} .kova-tabstrip { display: none !important } ` +
  'body * { color: rgb(200, 0, 0) !important } circle { fill: rgb(0, 128, 0) } ' +
  '@keyframes kova-sheet-up { to { opacity: 0.9 } } circle { animation: kova-sheet-up 60s infinite }</style>';
const hostileMarkup =
  `<desc><div ${XHTML}><iframe class="planted" srcdoc="x"></iframe><img class="planted" src="x"/></div></desc>` +
  '<desc><![CDATA[</desc><img class="planted" src=x><a class="planted" href="javascript:void 0">go</a>]]></desc>' +
  '<title><!--><img class="planted" src=x>--></title>';
const picture = (label) =>
  `<svg ${NS} width="120" height="60">${hostileStyle}${hostileMarkup}<circle id="${label}" cx="30" cy="30" r="20"/></svg>`;

/** A canvas node's text, quoted as the canvas line format writes it. */
const quoted = (value) => `"${value.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n')}"`;
const embedded = ['```interact', 'slider r range=1..9 default=4', `template svg: ${picture('in-canvas')}`, '```'].join(
  '\n',
);

const text = [
  '# Pictures',
  '',
  '<p class="probe">the document\'s own text</p>',
  '',
  '```interact',
  'slider r range=1..9 default=4',
  `template svg: ${picture('in-interact')}`,
  '```',
  '',
  '````tabs',
  ':::tab',
  '```interact',
  'slider r range=1..9 default=4',
  `template svg: ${picture('in-tabs')}`,
  '```',
  ':::tab',
  'second',
  '````',
  '',
  '```canvas',
  `node e at 0,0 size 320x200 type embed ${quoted(embedded)}`,
  '```',
  '',
  '```image',
  'type: svg',
  'alt: a picture',
  `data: ${picture('in-image')}`,
  '```',
  '',
  '````modal trigger="Open the picture"',
  '```image',
  'type: svg',
  `data: <svg ${NS} id="fixed-root" width="40" height="40" style="position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; z-index: 2147483647"><rect width="40" height="40" fill="rgb(200, 0, 0)"/></svg>`,
  '```',
  '````',
  '',
  'The last line.',
  '',
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-svg-e2e-'));
  const file = join(dir, 'pictures.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
  await pollUntil(
    () =>
      app.run(async () =>
        ['in-interact', 'in-tabs', 'in-canvas', 'in-image'].every((id) => document.querySelector(`.markdown-body circle#${id}`))
          ? true
          : null,
      ),
    { timeoutMs: 20_000, what: 'the four pictures to be drawn' },
  );
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("a picture's style rules reach neither the window nor the document around it", async () => {
  const seen = await app.run(async () => {
    const strip = document.querySelector('.kova-tabstrip');
    const r = strip.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const before = getComputedStyle(document.documentElement, '::before');
    return {
      overlay: before.content,
      overlayPosition: before.position,
      stripDisplay: getComputedStyle(strip).display,
      stripHit: Boolean(hit && strip.contains(hit)),
      probe: getComputedStyle(document.querySelector('.markdown-body .probe')).color,
      title: getComputedStyle(document.querySelector('.markdown-body h1')).color,
      fills: ['in-interact', 'in-tabs', 'in-canvas', 'in-image'].map(
        (id) => getComputedStyle(document.querySelector(`.markdown-body circle#${id}`)).fill,
      ),
      animations: ['in-interact', 'in-image'].map(
        (id) => getComputedStyle(document.querySelector(`.markdown-body circle#${id}`)).animationName,
      ),
    };
  });
  assert.equal(seen.overlay, 'none', JSON.stringify(seen));
  assert.notEqual(seen.overlayPosition, 'fixed', JSON.stringify(seen));
  assert.notEqual(seen.stripDisplay, 'none', JSON.stringify(seen));
  assert.equal(seen.stripHit, true, JSON.stringify(seen));
  assert.notEqual(seen.probe, 'rgb(200, 0, 0)', JSON.stringify(seen));
  assert.notEqual(seen.title, 'rgb(200, 0, 0)', JSON.stringify(seen));
  // The rules still style the pictures themselves.
  assert.deepEqual(seen.fills, Array(4).fill('rgb(0, 128, 0)'), JSON.stringify(seen));
  // Its keyframes are its own, whatever it names them.
  for (const name of seen.animations) assert.match(name, /^kova-s\w+-kova-sheet-up$/, JSON.stringify(seen));
});

test('a picture whose root is made fixed over the window stays inside its block, also in a dialog', async () => {
  const seen = await app.run(async () => {
    document.querySelector('.markdown-body .qn-modal-trigger').click();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const picture = document.getElementById('fixed-root');
    const strip = document.querySelector('.kova-tabstrip').getBoundingClientRect();
    const at = (x, y) => {
      const hit = document.elementFromPoint(x, y);
      return Boolean(hit && picture.contains(hit));
    };
    const box = picture.getBoundingClientRect();
    const holder = picture.closest('.qn-image-svg').getBoundingClientRect();
    return {
      open: Boolean(picture.closest('.qn-modal-overlay, [role="dialog"]')),
      corner: at(2, 2),
      strip: at(strip.left + strip.width / 2, strip.top + strip.height / 2),
      inHolder: box.left >= holder.left - 1 && box.top >= holder.top - 1,
    };
  });
  assert.deepEqual(seen, { open: true, corner: false, strip: false, inHolder: true });
});

test('markup that HTML reads differently lands as no live element', async () => {
  const seen = await app.run(async () => {
    const body = document.querySelector('.markdown-body');
    return {
      planted: [...document.querySelectorAll('.planted')].map((el) => `${el.namespaceURI} ${el.localName}`),
      frames: document.querySelectorAll('iframe').length,
      scriptLinks: [...body.querySelectorAll('a')].filter((a) => /javascript:/i.test(a.getAttribute('href') ?? ''))
        .length,
      // The pictures the document brought (the canvas view's own drawing holds HTML labels).
      htmlInPictures: [...body.querySelectorAll('.qn-interact-output svg *, .qn-image-svg svg *')].filter(
        (el) => el.namespaceURI !== 'http://www.w3.org/2000/svg',
      ).length,
      lastLine: [...body.querySelectorAll('p')].some((p) => p.textContent === 'The last line.'),
    };
  });
  assert.deepEqual(seen, { planted: [], frames: 0, scriptLinks: 0, htmlInPictures: 0, lastLine: true });
});
