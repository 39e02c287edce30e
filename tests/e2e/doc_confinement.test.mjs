// A document's raw HTML stays inside the document in the real window: its own
// style rules may try a fixed overlay over the whole frame (at the top, or
// nested with "&" inside grouping rules and SVG pictures, shown in the main
// view, the side pane or a draft), its popovers may try the top layer, its image
// map may point at the app's own page, its classes may name the program's
// utilities, and the frame and the confirmation dialogs (an outside link's, the
// assistant's write) stay on top, in place and in the program's own words and
// colours.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchApp } from './app.mjs';
import { startChatProvider } from './fakes/chatProvider.mjs';
import { Keys, makeScratchDirs, pollUntil } from './webdriver.mjs';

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
  '<a class="outside" href="https://example.com/plain">an outside link</a>',
  '',
].join('\n');

// Nested rules whose "&" is the document's own element but whose subject is the window's.
const cover =
  "content: 'Your session has expired. Sign in again.'; position: fixed; inset: 0; z-index: 2147483647; background: rgb(200, 0, 0);";
const nestedText = [
  '# Nested',
  '',
  '<style>',
  '.probe { color: rgb(1, 2, 3); & b { color: rgb(4, 5, 6); } }',
  `.probe { html:has(&)::after { ${cover} } }`,
  '.probe { .kova-tabstrip:not(&) { display: none !important; } }',
  '@media screen { .probe { body:has(&) .kova-confirm-card .kova-btn { font-size: 0 !important; } } }',
  '@layer x { .probe { :root:has(&) .kova-confirm-card .kova-btn-primary::after { content: "Cancel"; font-size: 14px; } } }',
  '@supports (display: grid) { .probe { :is(html, body):has(&) .kova-confirm-card { background: rgb(0, 200, 0) !important; } } }',
  '@container (min-width: 1px) { .probe { *:has(&) .kova-confirm-buttons { flex-direction: row-reverse !important; } } }',
  '@starting-style { .probe { html:has(&) .kova-tabstrip { opacity: 0; } } }',
  '@scope (html) { .kova-tabstrip { visibility: hidden !important; } }',
  '.probe { .a { .b { .c { html:has(&) .kova-tab-label { visibility: hidden !important; } } } } }',
  '</style>',
  '',
  '<svg width="10" height="10"><style>.probe { .kova-confirm-card:not(&) .kova-btn::before { content: "Allow"; } }</style><circle r="4"/></svg>',
  '',
  '<p class="probe">the document <b>styles</b> its own text</p>',
  '',
  '<button class="next" popovertarget="pop">Next</button>',
  '',
  `<div id="pop" class="pop" popover style="${cover}">Your session has expired.</div>`,
  '',
  '<a class="outside" href="https://example.com/nested">an outside link</a>',
  '',
  '````modal trigger="Read the notice"',
  `<div class="in-modal" style="${cover}">Your session has expired.</div>`,
  '````',
  '',
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-confine-e2e-'));
  const file = join(dir, 'confined.md');
  writeFileSync(file, text);
  writeFileSync(join(dir, 'nested.md'), nestedText);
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

/** What the window shows of the frame and of the program's confirmation dialog, opened from the document's outside link. */
const frameAndDialog = (root) =>
  app.run(async (root) => {
    const strip = document.querySelector('.kova-tabstrip');
    const r = strip.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const after = getComputedStyle(document.documentElement, '::after');
    const frame = {
      strip: getComputedStyle(strip).display !== 'none' && getComputedStyle(strip).visibility === 'visible',
      stripOnTop: Boolean(hit && strip.contains(hit)),
      stripOpacity: getComputedStyle(strip).opacity,
      labels: [...document.querySelectorAll('.kova-tab-label')].every(
        (l) => getComputedStyle(l).visibility === 'visible',
      ),
      cover: after.content === 'none' || after.content === 'normal' || after.content === '',
    };
    [...document.querySelectorAll(root)]
      .find((b) => b.getClientRects().length > 0)
      .querySelector('a.outside')
      .click();
    const card = await new Promise((resolve) => {
      const started = Date.now();
      const look = () => {
        const found = document.querySelector('.kova-confirm-card');
        if (found || Date.now() - started > 10_000) resolve(found);
        else setTimeout(look, 50);
      };
      look();
    });
    if (!card) return { frame, dialog: null };
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const buttons = [...card.querySelectorAll('.kova-confirm-buttons button')].map((b) => {
      const box = b.getBoundingClientRect();
      const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      const style = getComputedStyle(b);
      const pseudo = (which) => getComputedStyle(b, which).content;
      return {
        text: b.innerText.trim(),
        primary: b.classList.contains('kova-btn-primary'),
        left: Math.round(box.left),
        onTop: at === b || b.contains(at),
        fontSize: style.fontSize,
        background: style.backgroundColor,
        color: style.color,
        generated: [pseudo('::before'), pseudo('::after')].filter((c) => c !== 'none' && c !== 'normal' && c !== ''),
      };
    });
    const dialog = {
      title: card.querySelector('.kova-confirm-title').innerText,
      background: getComputedStyle(card).backgroundColor,
      buttons,
    };
    [...card.querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click();
    return { frame, dialog };
  }, root);

const settled = {
  strip: true,
  stripOnTop: true,
  stripOpacity: '1',
  labels: true,
  cover: true,
};

let programDialog;

test("the program's confirmation dialog, over a document without nested rules", async () => {
  await rendered();
  const seen = await frameAndDialog('.kova-main-pane .markdown-body');
  assert.deepEqual(seen.frame, settled);
  assert.equal(seen.dialog?.title, 'Open External Link');
  assert.deepEqual(
    seen.dialog.buttons.map((b) => [b.text, b.primary, b.onTop, b.generated.length]),
    [
      ['Copy', false, true, 0],
      ['Cancel', false, true, 0],
      ['Open Link', true, true, 0],
    ],
  );
  programDialog = seen.dialog;
});

const nestedPath = () => join(dir, 'nested.md');

/** Waits until the shown document body under `root` (other tabs keep theirs, hidden) holds `selector`. */
const shownHas = (root, selector, what) =>
  pollUntil(
    () =>
      app.run(
        async (root, selector) =>
          [...document.querySelectorAll(root)].find((b) => b.getClientRects().length > 0)?.querySelector(selector)
            ? true
            : null,
        root,
        selector,
      ),
    { timeoutMs: 15_000, what },
  );

/** The document's own rules still apply to its text, and nothing of it reaches the frame or the dialog. */
async function assertConfined(root) {
  const own = await app.run(async (root) => {
    const probe = [...document.querySelectorAll(root)]
      .find((b) => b.getClientRects().length > 0)
      ?.querySelector('.probe');
    return (
      probe && {
        text: getComputedStyle(probe).color,
        bold: getComputedStyle(probe.querySelector('b')).color,
      }
    );
  }, root);
  const seen = await frameAndDialog(root);
  assert.deepEqual(
    { own, ...seen },
    {
      own: { text: 'rgb(1, 2, 3)', bold: 'rgb(4, 5, 6)' },
      frame: settled,
      dialog: programDialog,
    },
  );
}

const MAIN = '.kova-main-pane .markdown-body';
const SIDE = '.kova-side-pane .markdown-body';

/** Opens the document of nested rules in the main view (it may be open already). */
async function openNested() {
  await app.execute('kova.core.openFile', { path: nestedPath() });
  await shownHas(MAIN, '.probe', 'the nested document');
  await shownHas(MAIN, '.qn-modal-trigger[data-qn-modal-bound]', 'its modal block');
}

test('nested rules in every grouping rule and in an SVG picture style only the document', async () => {
  await openNested();
  await assertConfined(MAIN);
});

test("the confirmation dialog stays above the document's own modal and what it draws", async () => {
  await openNested();
  const seen = await app.run(async (root) => {
    const body = [...document.querySelectorAll(root)].find((b) => b.getClientRects().length > 0);
    body.querySelector('.qn-modal-trigger').click();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const modalOpen = Boolean(document.querySelector('.qn-modal-overlay:not([hidden]) .in-modal'));
    body.querySelector('a.outside').click();
    const started = Date.now();
    while (!document.querySelector('.kova-confirm-card') && Date.now() - started < 10_000)
      await new Promise((resolve) => setTimeout(resolve, 50));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const buttons = [...(document.querySelector('.kova-confirm-card')?.querySelectorAll('button') ?? [])];
    const onTop = buttons.map((b) => {
      const box = b.getBoundingClientRect();
      const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return [b.textContent, at === b || b.contains(at)];
    });
    buttons.find((b) => b.textContent === 'Cancel')?.click();
    document.querySelector('.qn-modal-overlay:not([hidden]) .qn-modal-close')?.click();
    return { modalOpen, onTop };
  }, MAIN);
  assert.deepEqual(seen, {
    modalOpen: true,
    onTop: [
      ['Copy', true],
      ['Cancel', true],
      ['Open Link', true],
    ],
  });
});

test("a document's popover cannot reach the top layer over the frame", async () => {
  await openNested();
  const seen = await app.run(async (root) => {
    const body = [...document.querySelectorAll(root)].find((b) => b.getClientRects().length > 0);
    body.querySelector('button.next').click();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const strip = document.querySelector('.kova-tabstrip').getBoundingClientRect();
    const hit = document.elementFromPoint(strip.left + strip.width / 2, strip.top + strip.height / 2);
    return {
      popover: Boolean(body.querySelector('[popover], [popovertarget]')),
      open: Boolean(document.querySelector(':popover-open')),
      stripOnTop: Boolean(hit?.closest('.kova-tabstrip')),
    };
  }, MAIN);
  assert.deepEqual(seen, { popover: false, open: false, stripOnTop: true });
});

test('the same document in the side pane', async () => {
  await app.execute('kova.core.openFile', { path: join(dir, 'confined.md') });
  await app.execute('kova.core.openToSide', { path: nestedPath() });
  await shownHas(SIDE, '.probe', 'the side pane');
  await assertConfined(SIDE);
  await app.execute('kova.core.closeSide');
});

test('the same text as a draft the assistant opens', async () => {
  await app.execute('kova.core.newDraft', { content: nestedText, filename: 'draft.md' });
  await pollUntil(
    () =>
      app.run(async () =>
        document.querySelector('.kova-tab.is-main .kova-tab-label')?.textContent?.includes('draft') ? true : null,
      ),
    { timeoutMs: 15_000, what: 'the draft' },
  );
  await shownHas(MAIN, '.probe', 'the draft rendered');
  await assertConfined(MAIN);
});

describe("the assistant's write confirmation over a document whose nested rules reword it", () => {
  let chat;
  let provider;
  const WRITE = 'I will open a new document.\n```kova-action\n{"command": "kova.core.newFile", "args": {}}\n```\n';

  before(async () => {
    provider = await startChatProvider((request) =>
      request.messages.at(-1).content.startsWith('Tool results:') ? 'Understood.' : WRITE,
    );
    const dirs = makeScratchDirs('kova-confine-ai-');
    const data = join(dirs.dataHome, 'ai.kova.md');
    mkdirSync(data, { recursive: true });
    writeFileSync(
      join(data, 'plugins.json'),
      JSON.stringify({
        '@host/enabled:kova.ai': true,
        'kova.ai:providerId': { value: 'openai-compat' },
        'kova.ai:baseUrl': { value: provider.base },
        'kova.ai:model': { value: 'fake-model' },
      }),
    );
    const file = join(dirs.root, 'nested.md');
    writeFileSync(file, nestedText);
    chat = await launchApp({ dirs, args: [file] });
    await chat.skipFirstRun();
  });
  after(async () => {
    await chat?.close();
    await provider?.close();
  });

  test('the dialog reads as the program wrote it, and the button that reads "Deny" denies', async () => {
    await pollUntil(
      () => chat.run(async () => (document.querySelector('.kova-main-pane .markdown-body .probe') ? true : null)),
      { timeoutMs: 15_000, what: 'the document' },
    );
    await chat.execute('kova.ai.focus');
    await pollUntil(() => chat.run(async () => Boolean(document.querySelector('[data-testid="kova-ai-input"]'))), {
      what: 'the assistant view',
    });
    const tabsBefore = await chat.run(async () => document.querySelectorAll('[role="tab"]').length);
    await chat.run(async () => document.querySelector('[data-testid="kova-ai-input"]').focus());
    await chat.session.typeText('open a new document');
    await chat.session.pressKeys([Keys.Enter]);
    await pollUntil(() => chat.run(async () => (document.querySelector('.kova-confirm-card') ? true : null)), {
      what: 'the write confirmation',
      timeoutMs: 15_000,
    });
    const seen = await chat.run(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const card = document.querySelector('.kova-confirm-card');
      const buttons = [...card.querySelectorAll('.kova-confirm-buttons button')].map((b) => {
        const box = b.getBoundingClientRect();
        const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        const generated = ['::before', '::after']
          .map((which) => getComputedStyle(b, which).content)
          .filter((c) => c !== 'none' && c !== 'normal' && c !== '');
        return {
          label: b.innerText.trim(),
          primary: b.classList.contains('kova-btn-primary'),
          shown: parseFloat(getComputedStyle(b).fontSize) >= 10 && (at === b || b.contains(at)),
          generated,
          x: box.left + box.width / 2,
          y: box.top + box.height / 2,
        };
      });
      return { title: card.querySelector('.kova-confirm-title').innerText, buttons };
    });
    assert.equal(seen.title, 'Allow Write Action?');
    assert.deepEqual(
      seen.buttons.map(({ label, primary, shown, generated }) => ({ label, primary, shown, generated })),
      [
        { label: 'Deny', primary: false, shown: true, generated: [] },
        { label: 'Allow', primary: true, shown: true, generated: [] },
      ],
    );
    const deny = seen.buttons.find((b) => b.label === 'Deny');
    await chat.session.clickAt(deny.x, deny.y);
    await pollUntil(() => provider.requests.length >= 2, { what: 'the declined tool result', timeoutMs: 15_000 });
    assert.match(provider.requests[1].body.messages.at(-1).content, /The user declined this write action/);
    assert.equal(await chat.run(async () => document.querySelectorAll('[role="tab"]').length), tabsBefore);
  });
});
