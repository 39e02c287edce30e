// A document's raw HTML stays inside the document in the real window: its own
// style rules may try a fixed overlay over the whole frame, its image map may
// point at the app's own page, its classes may name the program's utilities, and
// the frame stays on top and in place.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const text = [
  '# Confined',
  '',
  '<style>',
  '.cover { position: fixed; inset: 0; z-index: 2147483647; background: rgb(200, 0, 0); }',
  'body { contain: none !important; position: fixed !important; inset: 0 !important; z-index: 2147483647 !important; }',
  '.own { color: rgb(1, 2, 3); }',
  '</style>',
  '',
  '<div class="cover"><p>Your session ended.</p><input type="password" placeholder="Password"></div>',
  '',
  '<div style="position: fixed; inset: 0; z-index: 2147483647; background: rgb(0, 0, 200);" class="inline-cover"></div>',
  '',
  '<p class="own">styled by the document</p>',
  '',
  '<p class="hidden absolute">a paragraph whose classes name utilities</p>',
  '',
  '<map name="m"><area id="reload" shape="rect" coords="0,0,100,100" href="index.html" alt="reload"></map>',
  '',
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-confine-e2e-'));
  const file = join(dir, 'confined.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const rendered = () =>
  pollUntil(
    () => app.run(async () => (document.querySelector('.markdown-body .cover') ? true : null)),
    { timeoutMs: 15_000, what: 'the document to render' },
  );

test('a fixed overlay in the document stays inside it; the tab strip is still on top', async () => {
  await rendered();
  await app.skipFirstRun();
  const seen = await app.run(async () => {
    const strip = document.querySelector('[role="tablist"]');
    const body = document.querySelector('.markdown-body');
    const r = strip.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const corner = document.elementFromPoint(2, 2);
    const inside = (el) => {
      const a = el.getBoundingClientRect();
      const b = body.getBoundingClientRect();
      return a.left >= b.left - 1 && a.top >= b.top - 1 && a.right <= b.right + 1 && a.bottom <= b.bottom + 1;
    };
    return {
      stripHit: Boolean(hit && strip.contains(hit)),
      cornerInDocument: Boolean(corner && body.contains(corner)),
      coverInside: inside(body.querySelector('.cover')),
      inlineInside: inside(body.querySelector('.inline-cover')),
      own: getComputedStyle(body.querySelector('.own')).color,
      bodyPosition: getComputedStyle(body).position,
    };
  });
  assert.equal(seen.stripHit, true, JSON.stringify(seen));
  assert.equal(seen.cornerInDocument, false, JSON.stringify(seen));
  assert.equal(seen.coverInside, true, JSON.stringify(seen));
  assert.equal(seen.inlineInside, true, JSON.stringify(seen));
  assert.equal(seen.own, 'rgb(1, 2, 3)');
  assert.equal(seen.bodyPosition, 'relative');
});

test('an image-map area pointing at the app page leaves the page in place', async () => {
  await rendered();
  await app.run(async () => {
    window.__kovaStillHere = true;
    document.getElementById('reload').click();
  });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const still = await app.run(async () => ({
    marker: window.__kovaStillHere === true,
    document: Boolean(document.querySelector('.markdown-body .cover')),
  }));
  assert.deepEqual(still, { marker: true, document: true });
});

test("a document's classes that name the program's utilities leave its markup as it is", async () => {
  await rendered();
  const seen = await app.run(async () => {
    const own = document.querySelector('.markdown-body p.hidden');
    // The program's own elements keep theirs.
    const frame = [...document.querySelectorAll('.relative')].find((el) => !el.closest('.markdown-body'));
    return {
      display: getComputedStyle(own).display,
      position: getComputedStyle(own).position,
      frame: frame && getComputedStyle(frame).position,
    };
  });
  assert.deepEqual(seen, { display: 'block', position: 'static', frame: 'relative' });
});
