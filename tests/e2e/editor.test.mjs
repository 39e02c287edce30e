// Editing in the real window with real key presses: typing into a paragraph,
// continuing a list, formatting as you type, undo and redo, source mode and
// back; the file on disk then holds exactly what was typed. Links are followed
// in reading mode.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { editingHelpers, returningUserDirs } from './editing.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const { Control, Shift, Enter, End, Home, ArrowDown } = Keys;

let app;
let file;

before(async () => {
  const dirs = returningUserDirs('kova-editor-e2e-');
  file = join(dirs.home, 'typing.md');
  writeFileSync(file, 'First paragraph.\n\n- one\n');
  writeFileSync(join(dirs.home, 'notes.txt'), 'plain notes\n');
  app = await launchApp({ dirs, args: [file] });
});
after(async () => {
  await app?.close();
});

const { keys, type, waitFor, fileHolds, settle, caretAtEnd } = editingHelpers(() => app);

const focusedText = () =>
  app.run(async () => {
    const el = document.activeElement?.closest?.('[data-editable]');
    return el ? { tag: el.tagName, text: el.textContent.trim(), index: el.dataset.blockIndex } : null;
  });

/** Writes `name` beside the first document and opens it by following a link to it, as a reader would. */
async function openBeside(name, text, firstParagraph) {
  const path = join(file, '..', name);
  writeFileSync(path, text);
  await app.run(async (href) => {
    const a = document.createElement('a');
    a.href = href;
    document.querySelector('.markdown-body').appendChild(a);
    a.click();
  }, name);
  await waitFor(
    `${name} on the page`,
    async (first) => (document.querySelector('.markdown-body p')?.textContent === first ? true : null),
    firstParagraph,
  );
  return path;
}

test('typing, list continuation, format as you type, undo, source mode: the file holds what was typed', async () => {
  await waitFor('the document', async () => !!document.querySelector('.markdown-body p[data-editable]'));
  await keys([[Control, 'e']]);
  await waitFor('edit mode with the first block focused', async () =>
    document.activeElement?.matches?.('p.qn-editable[data-block-index="0"]') ? true : null,
  );

  await keys([End]);
  await type(' more');
  await keys([ArrowDown, End, Enter]);
  await type('two');
  await settle();
  assert.deepEqual(await focusedText(), { tag: 'UL', text: 'one\ntwo', index: '1' });

  await keys([[Shift, Enter]]);
  await type('**bold**');
  await type(' after');
  await settle();
  const strong = await app.run(async () => document.querySelector('.markdown-body p strong')?.textContent ?? null);
  assert.equal(strong, 'bold');

  await keys([Enter]);
  await type('## ');
  await waitFor('the new heading', async () =>
    document.activeElement?.matches?.('h2.qn-editable') ? true : null,
  );
  await keys([[Control, 'z']]);
  await waitFor('the heading undone', async () =>
    !document.querySelector('.markdown-body h2') && document.activeElement?.matches?.('p.qn-editable') ? true : null,
  );
  await keys([[Control, Shift, 'z']]);
  await waitFor('the heading redone', async () =>
    document.activeElement?.matches?.('h2.qn-editable') ? true : null,
  );
  await type('End');
  await settle();

  await keys([[Control, Shift, 'e']]);
  await waitFor('the source editor, focused', async () =>
    document.activeElement?.matches?.('.cm-editor .cm-content') ? true : null,
  );
  const inSource = await app.run(async () => document.querySelector('.cm-content').innerText);
  assert.match(inSource, /## End/);
  await keys([[Control, End], Enter]);
  await type('source line');
  await waitFor('the typed line in the source editor', async () =>
    [...document.querySelectorAll('.cm-line')].some((l) => l.textContent === 'source line') ? true : null,
  ).catch(async (err) => {
    const seen = await app.run(async () => ({
      lines: [...document.querySelectorAll('.cm-line')].map((l) => l.textContent),
      focused: document.activeElement?.outerHTML.slice(0, 120),
    }));
    throw new Error(`${err.message}; the editor shows ${JSON.stringify(seen)}`);
  });
  // The drawn caret stands right after what was typed, and there is no stock caret layer.
  await settle();
  const caret = await app.run(async () => {
    const line = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent === 'source line');
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    let last = null;
    while (walker.nextNode()) last = walker.currentNode;
    const range = document.createRange();
    range.setStart(last, last.length - 1);
    range.setEnd(last, last.length);
    const end = range.getBoundingClientRect();
    const element = document.querySelector('.cm-scroller > .kova-source-caret');
    const drawn = element.getBoundingClientRect();
    return {
      dx: Math.abs(drawn.left - end.right),
      dy: Math.abs((drawn.top + drawn.bottom) / 2 - (end.top + end.bottom) / 2),
      shown: getComputedStyle(element).display,
      stock: document.querySelector('.cm-cursorLayer'),
    };
  });
  assert.ok(caret.dx < 2 && caret.dy < 3, `caret off the typed text: ${JSON.stringify(caret)}`);
  assert.equal(caret.shown, 'block');
  assert.equal(caret.stock, null);
  // A selection is drawn behind the text, over the selected words only.
  await keys([[Shift, Home]]);
  await settle();
  const drawn = await app.run(async () => {
    const line = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent === 'source line');
    const marks = [...document.querySelectorAll('.cm-selectionLayer .cm-selectionBackground')];
    const text = line.getBoundingClientRect();
    return marks
      .map((m) => m.getBoundingClientRect())
      .map((r) => ({ above: text.top - r.top, below: r.bottom - text.bottom, width: r.width }));
  });
  assert.equal(drawn.length, 1, `selection drawn as ${JSON.stringify(drawn)}`);
  const [mark] = drawn;
  assert.ok(mark.above < 1 && mark.below < 1 && mark.width > 40, `selection drawn as ${JSON.stringify(drawn)}`);
  await keys([End]);
  await settle();
  assert.equal(await app.run(async () => document.querySelectorAll('.cm-selectionBackground').length), 0);
  await keys([Enter]);
  await keys([[Control, Shift, 'e']]);
  await waitFor('the block view again', async () =>
    Array.from(document.querySelectorAll('.markdown-body p')).some((p) => p.textContent === 'source line') ? true : null,
  );

  await app.run(async () => document.querySelector('.kova-edit-pill').click());
  const expected = 'First paragraph. more\n\n- one\n- two\n\n**bold** after\n\n## End\n\nsource line\n';
  await fileHolds(file, expected);
});

test('a relative link to a text file opens it in a tab, not as a web address', async () => {
  await app.run(async () => {
    const body = document.querySelector('.markdown-body');
    const a = document.createElement('a');
    a.href = 'notes.txt';
    a.textContent = 'notes';
    a.id = 'e2e-notes-link';
    body.appendChild(a);
    a.click();
  });
  await waitFor('the text file in a tab', async () =>
    Array.from(document.querySelectorAll('[role="tab"], .kova-tab')).some((t) => /notes/.test(t.textContent)) ? true : null,
  );
  const asked = await app.run(async () => document.body.textContent.includes('Open External Link'));
  assert.equal(asked, false);
});

test('a block that cannot be written back keeps its typing across a render, with a notice', async () => {
  const second = join(file, '..', 'refused.md');
  writeFileSync(second, 'See [[Plans]] now.\n\nSecond block.\n');
  await app.run(async () => window.getSelection().removeAllRanges());
  // Open it by a relative link from the document in the window.
  await app.run(async () => {
    const a = document.createElement('a');
    a.href = 'refused.md';
    document.querySelector('.markdown-body').appendChild(a);
    a.click();
  });
  await waitFor('the second document', async () => (document.querySelector('.markdown-body a.zeph-wikilink') ? true : null));
  await keys([[Control, 'e']]);
  await waitFor('edit mode', async () => (document.activeElement?.matches?.('.qn-editable') ? true : null));
  await app.run(async () => {
    const text = document.querySelector('.markdown-body a.zeph-wikilink').firstChild;
    const r = document.createRange();
    r.setStart(text, 2);
    r.collapse(true);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await type('XY');
  await keys([ArrowDown]);
  await waitFor('the notice', async () => (document.querySelector('.qn-editor-notice') ? true : null));
  await keys([End]);
  await type(' More');
  await keys([Keys.ArrowUp]);
  await waitFor('the second block written', async () =>
    document.querySelector('.markdown-body [data-block-index="1"]')?.textContent === 'Second block. More' ? true : null,
  );
  await settle();
  const first = await app.run(async () => document.querySelector('.markdown-body [data-block-index="0"]').textContent);
  assert.equal(first, 'See PlXYans now.');
  await app.run(async () => document.querySelector('.kova-edit-pill').click());
  await fileHolds(second, 'See [[Plans]] now.\n\nSecond block. More\n');
});

test('the block handle retypes a paragraph as a heading and back, and the file follows', async () => {
  const third = await openBeside('retype.md', 'Plain words here.\n\nAnother one.\n', 'Plain words here.');
  const click = async (what, probe, ...args) => {
    const box = await waitFor(what, probe, ...args);
    await app.session.clickAt(box.x, box.y);
  };
  const centre = async (selector) => {
    const el = document.querySelector(selector);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  };
  const choice = async (label) => {
    const button = Array.from(document.querySelectorAll('.qn-block-menu button')).find((b) =>
      b.textContent.endsWith(label),
    );
    if (!button) return null;
    const r = button.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  };

  // Entering edit mode again focuses no block: the user clicks into one.
  const editMode = async () => {
    await keys([[Control, 'e']]);
    await waitFor('edit mode', async () => (document.querySelector('.qn-editable') ? true : null));
    const focused = await app.run(async () => !!document.activeElement?.matches?.('.qn-editable'));
    if (!focused) await click('the first block', centre, '.markdown-body .qn-editable');
    await waitFor('a focused block', async () => (document.activeElement?.matches?.('.qn-editable') ? true : null));
  };

  const leaveAndRead = async (expected) => {
    await app.run(async () => document.querySelector('.kova-edit-pill').click());
    await fileHolds(third, expected);
  };

  await editMode();
  await click('the block handle', centre, '.qn-block-handle');
  await click('"Heading 2" in the block menu', choice, 'Heading 2');
  await waitFor('the heading on the page', async () =>
    document.querySelector('.markdown-body h2')?.textContent === 'Plain words here.' ? true : null,
  );
  await leaveAndRead('## Plain words here.\n\nAnother one.\n');

  await editMode();
  await click('the block handle on the heading', centre, '.qn-block-handle');
  await click('"Paragraph" in the block menu', choice, 'Paragraph');
  await waitFor('the paragraph on the page', async () => (document.querySelector('.markdown-body h2') ? null : true));
  await leaveAndRead('Plain words here.\n\nAnother one.\n');
});

/** Writes `name` beside the first document, opens it in a tab of its own, waits for `shown` and enters edit mode. */
async function editInTab(name, text, shown) {
  const path = join(file, '..', name);
  writeFileSync(path, text);
  await app.execute('kova.core.openFile', { path });
  await waitFor(`${name} on the page`, shown);
  await keys([[Control, 'e']]);
  await waitFor('edit mode', async () => (document.querySelector('.qn-editable') ? true : null));
  return path;
}

test('Ctrl+S while typing in a block saves what was typed, still in edit mode', async () => {
  const fourth = await openBeside('saving.md', 'Saved words.\n', 'Saved words.');
  await keys([[Control, 'e']]);
  await waitFor('edit mode', async () => (document.querySelector('.qn-editable') ? true : null));
  await caretAtEnd('Saved words.');
  await type(' And more.');
  await keys([[Control, 's']]);
  await fileHolds(fourth, 'Saved words. And more.\n');
});

test('a footnote called in a block of a long document: the calls are numbered in order and listed once at the end', async () => {
  const filler = (n) => `Filler paragraph ${n} ${'with some words '.repeat(80)}\n\n`;
  const text = `First[^a] paragraph.\n\n${filler(1)}Second paragraph.\n\n${filler(2)}[^a]: Note A.\n\n[^b]: Note B.\n`;
  // Opened as a tab of its own: the test before ends in edit mode, where a link is not followed.
  const path = await editInTab('footnotes.md', text, async () =>
    document.querySelector('.markdown-body p')?.textContent === 'First1 paragraph.' ? true : null,
  );
  await caretAtEnd('Second paragraph.');
  await type(' Called[^b] too.');
  await keys([[Control, 's']]);
  await pollUntil(async () => readFileSync(path, 'utf8').includes('Second paragraph. Called[^b] too.\n') || null, {
    timeoutMs: 10_000,
    what: 'the saved file',
  });
  const shown = await waitFor('the new call numbered', async () => {
    const calls = [...document.querySelectorAll('.markdown-body a[data-footnote-ref]')].map((a) => `${a.textContent} ${a.id}`);
    if (calls.length !== 2) return null;
    return {
      calls,
      lists: document.querySelectorAll('.markdown-body section.footnotes').length,
      items: [...document.querySelectorAll('.markdown-body section.footnotes li')].map((li) => li.textContent.trim()),
    };
  });
  assert.deepEqual(shown, {
    calls: ['1 user-content-fnref-a', '2 user-content-fnref-b'],
    lists: 1,
    items: ['Note A. ↩', 'Note B. ↩'],
  });
});

test('a file whose lines end in CRLF keeps them, edited in a block and in source mode', async () => {
  const crlf = (text) => text.replace(/\n/g, '\r\n');
  const text = crlf('# Notes\n\nA paragraph written\non another system.\n\nLast one.\n');
  const path = await editInTab('windows.md', text, async () =>
    document.querySelector('.markdown-body h1')?.textContent === 'Notes' ? true : null,
  );
  await caretAtEnd('Last one.');
  await type(' Typed.');
  await keys([[Control, 's']]);
  const blockEdited = crlf('# Notes\n\nA paragraph written\non another system.\n\nLast one. Typed.\n');
  await fileHolds(path, blockEdited);

  // A visit to source mode without typing leaves the tab unchanged.
  await keys([[Control, Shift, 'e']]);
  await waitFor('the source editor', async () => (document.querySelector('.cm-editor .cm-content') ? true : null));
  await keys([[Control, Shift, 'e']]);
  await waitFor('the block view again', async () => (document.querySelector('.markdown-body .qn-editable') ? true : null));
  await settle();
  assert.equal(await app.run(async () => !!document.querySelector('.kova-dirty-dot')), false);

  await keys([[Control, Shift, 'e']]);
  await waitFor('the source editor', async () => (document.querySelector('.cm-editor .cm-content') ? true : null));
  await app.run(async () => document.querySelector('.cm-content').focus());
  await keys([[Control, End], Enter]);
  await type('From source.');
  await keys([[Control, 's']]);
  const sourceEdited = crlf('# Notes\n\nA paragraph written\non another system.\n\nLast one. Typed.\n\nFrom source.');
  await fileHolds(path, sourceEdited);
});
