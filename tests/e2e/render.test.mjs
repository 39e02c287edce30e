// A document opened from the command line renders in the real window: math, highlighted code,
// a table, a task list and a wiki link, in the view's padded reading column on a whole pixel;
// clicking a task box writes the file.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const text = [
  '# Render check',
  '',
  'Euler: $e^{i\\pi} + 1 = 0$ and prices $5 and $10 stay text.',
  '',
  '```python',
  'def area(r):',
  '    return 3.14 * r * r',
  '```',
  '',
  '| Name | Value |',
  '|------|------:|',
  '| a    | 1     |',
  '',
  '- [ ] write the test',
  '- [x] read the brief',
  '',
  'See [[Other note#Intro|the other note]].',
  '',
  '<img src="https://example.invalid/remote.png" alt="remote">',
  '',
  '| Option | Type | Description |',
  '|--------|------|-------------|',
  `| \`basename\` | \`boolean\` | ${'When set, patterns without slashes are matched against the last part of the path. '.repeat(6)}|`,
  '',
].join('\n');

let app;
let dir;
let file;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-render-e2e-'));
  file = join(dir, 'render check.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const rendered = () =>
  pollUntil(
    () => app.run(async () => {
      const body = document.querySelector('.markdown-body');
      return body && body.querySelector('h1#render-check') ? true : null;
    }),
    { timeoutMs: 15_000, what: 'the document to render' },
  );

test('math, code, a table, tasks and a wiki link render in the window', async () => {
  await rendered();
  const seen = await app.run(async () => {
    const body = document.querySelector('.markdown-body');
    const link = body.querySelector('a.zeph-wikilink');
    return {
      katex: body.querySelectorAll('.katex').length,
      prices: body.textContent.includes('prices $5 and $10 stay text.'),
      code: body.querySelector('pre > code.hljs.language-python .hljs-keyword')?.textContent ?? null,
      cells: Array.from(body.querySelector('table').querySelectorAll('td')).map((td) => td.textContent.trim()),
      tasks: Array.from(body.querySelectorAll('li[data-task-line]')).map((li) => [li.dataset.taskLine, li.dataset.taskChecked]),
      enabled: Array.from(body.querySelectorAll('li[data-task-line] input')).every((box) => !box.disabled),
      link: link && { target: link.dataset.wikilink, anchor: link.dataset.anchor, text: link.textContent },
      blocked: body.querySelector('.qn-blocked-embed')?.textContent ?? null,
      remoteImages: body.querySelectorAll('img[src^="https:"]').length,
      katexFont: getComputedStyle(body.querySelector('.katex')).fontFamily,
    };
  });
  assert.equal(seen.katex, 1);
  assert.equal(seen.prices, true);
  assert.equal(seen.code, 'def');
  assert.deepEqual(seen.cells, ['a', '1']);
  assert.deepEqual(seen.tasks, [['14', '0'], ['15', '1']]);
  assert.equal(seen.enabled, true);
  assert.deepEqual(seen.link, { target: 'Other note', anchor: 'Intro', text: 'the other note' });
  assert.match(seen.blocked, /This image comes from the internet and can't be displayed here/);
  assert.equal(seen.remoteImages, 0);
  assert.match(seen.katexFont, /KaTeX_Main/);
});

test('names in code keep their letters together in a table whose description fills the line', async () => {
  await rendered();
  const lines = await app.run(async () => {
    const table = document.querySelectorAll('.markdown-body table')[1];
    return Array.from(table.querySelectorAll('td code')).map((code) => [code.textContent, code.getClientRects().length]);
  });
  assert.deepEqual(lines, [
    ['basename', 1],
    ['boolean', 1],
  ]);
});

// The first face of the text and code lists is carried with the program: a face missing from
// the system sends every new size or weight through the system's font lookup, once per family
// of the list, which held a long document's layout for 20-30 ms per new heading size.
test('the text and the code are set in the faces the program carries', async () => {
  await rendered();
  const faces = await pollUntil(
    () => app.run(async () => {
      const body = document.querySelector('.markdown-body');
      const unquoted = (family) => family.trim().replace(/^["']|["']$/g, '');
      const first = (el) => unquoted(getComputedStyle(el).fontFamily.split(',')[0]);
      const families = [first(body), first(body.querySelector('pre > code'))];
      const loaded = families.map((family) =>
        [...document.fonts].some((face) => unquoted(face.family) === family && face.status === 'loaded'),
      );
      return loaded.every(Boolean) ? families : null;
    }),
    { timeoutMs: 10_000, what: 'the faces of the text and the code to load' },
  );
  assert.deepEqual(faces, ['Ubuntu Sans', 'Ubuntu Mono']);
});

test('the document sits in its padded, width-capped column, on a whole pixel in an area of odd or even width', async () => {
  await rendered();
  const columns = await app.run(async () => {
    const box = document.querySelector('.markdown-body').closest('.kova-reading-column');
    if (!box) return null;
    const area = box.closest('.kova-document-area');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const measure = () => {
      const style = getComputedStyle(box);
      const rect = box.getBoundingClientRect();
      const scroller = box.parentElement;
      const left = rect.left - scroller.getBoundingClientRect().left - scroller.clientLeft;
      return {
        maxWidth: style.maxWidth,
        padding: [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft],
        width: rect.width,
        left: rect.left,
        tableLeft: box.querySelector('table').getBoundingClientRect().left,
        leftGap: left,
        rightGap: scroller.clientWidth - rect.width - left,
        outerWidth: scroller.clientWidth,
      };
    };
    const seen = [];
    // A half-pixel offset made every change repaint the whole document while a table in it scrolled sideways.
    for (const width of [1295, 1296]) {
      area.style.flex = `0 0 ${width}px`;
      await frame();
      seen.push(measure());
    }
    area.style.flex = '';
    return seen;
  });
  assert.ok(columns, 'no reading column around the document');
  assert.deepEqual(
    columns.map((c) => c.outerWidth),
    [1295, 1296],
  );
  for (const column of columns) {
    assert.equal(column.maxWidth, '896px');
    assert.deepEqual(column.padding, ['32px', '32px', '128px', '32px']);
    // padding inside the cap, and the column centred in a wider scroller
    assert.equal(column.width, 896);
    assert.ok(Math.abs(column.leftGap - column.rightGap) <= 1, JSON.stringify(column));
    assert.ok(Number.isInteger(column.left) && Number.isInteger(column.tableLeft), JSON.stringify(column));
  }
});

test('clicking a task box changes the file', async () => {
  await rendered();
  await app.run(async () => {
    document.querySelector('li[data-task-line="14"] input[type="checkbox"]').click();
  });
  await pollUntil(() => (readFileSync(file, 'utf8').includes('- [x] write the test') ? true : null), {
    timeoutMs: 10_000,
    what: 'the task to be written to the file',
  });
  assert.equal(readFileSync(file, 'utf8'), text.replace('- [ ] write the test', '- [x] write the test'));
  await pollUntil(
    () => app.run(async () => document.querySelector('li[data-task-line="14"]')?.dataset.taskChecked === '1' || null),
    { timeoutMs: 10_000, what: 'the document to render the checked task' },
  );
});

// The highlighter writes the whole block back: a remote image (shown as its notice), a link's
// title and the paragraph's plain line breaks must come back as they were written.
test('highlighting a word while reading changes only that word in the file', async () => {
  const wrapped = join(dir, 'wrapped.md');
  const source =
    'A badge ![build](https://example.com/b.svg) in a paragraph\n' +
    'with a [titled link](https://example.com "Home") that goes on\n' +
    'over three lines.\n';
  writeFileSync(wrapped, source);
  await app.execute('kova.core.openFile', { path: wrapped });
  await pollUntil(
    () => app.run(async () => (document.querySelector('.markdown-body .qn-blocked-embed') ? true : null)),
    { timeoutMs: 15_000, what: 'the wrapped paragraph to render' },
  );
  await app.run(async () => {
    const walker = document.createTreeWalker(document.querySelector('.markdown-body p'), NodeFilter.SHOW_TEXT);
    let node = walker.nextNode();
    while (node && !node.nodeValue.includes('goes')) node = walker.nextNode();
    const range = document.createRange();
    range.setStart(node, node.nodeValue.indexOf('goes'));
    range.setEnd(node, node.nodeValue.indexOf('goes') + 4);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  await pollUntil(
    () => app.run(async () => {
      const button = document.querySelector('button[title="Highlight"]');
      button?.click();
      return button ? true : null;
    }),
    { timeoutMs: 10_000, what: 'the highlighter' },
  );
  const expected = source.replace('goes', '==goes==');
  await pollUntil(() => (readFileSync(wrapped, 'utf8') !== source ? true : null), {
    timeoutMs: 10_000,
    what: 'the highlight to be written to the file',
  });
  assert.equal(readFileSync(wrapped, 'utf8'), expected);
});

test("under a document theme the title header is set in the theme's ink, in the dark theme too", async () => {
  const themed = join(dir, 'themed.md');
  writeFileSync(themed, '---\ntheme: magazine-poster\n---\n# On paper\n\nA line.\n');
  await app.execute('kova.core.openFile', { path: themed });
  await app.execute('kova.core.toggleTheme');
  try {
    const colours = await pollUntil(
      () => app.run(async () => {
        const title = document.querySelector('.kova-doc-title');
        const body = document.querySelector('.markdown-body');
        if (!title || !body?.querySelector('h1') || document.documentElement.dataset.theme !== 'dark') return null;
        return { title: getComputedStyle(title).color, ink: getComputedStyle(body).color };
      }),
      { timeoutMs: 15_000, what: 'the themed document in the dark theme' },
    );
    assert.equal(colours.title, colours.ink);
  } finally {
    await app.execute('kova.core.toggleTheme');
  }
});
