// Editing in the real window with real key presses: typing into a paragraph,
// continuing a list, formatting as you type, undo and redo, source mode and
// back; the file on disk then holds exactly what was typed. Links are followed
// in reading mode.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { editingHelpers, returningUserDirs, seeded } from './editing.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const { Control, Shift, Enter, End, Home, ArrowDown } = Keys;

let app;
let file;

before(async () => {
  const dirs = returningUserDirs('kova-editor-e2e-');
  file = join(dirs.home, 'typing.md');
  writeFileSync(file, 'First paragraph.\n\n- one\n');
  writeFileSync(join(dirs.home, 'notes.txt'), 'plain notes\n');
  // A library document for the "[[" menu, charted in a first run so the next start loads it.
  const library = join(dirs.home, 'Library');
  mkdirSync(library, { recursive: true });
  const idea = join(library, 'Brand new idea.md');
  writeFileSync(idea, '# Brand new idea\n\nTo be written.\n');
  const first = await launchApp({ dirs });
  const charted = await first.invoke('zeph_persist_ingest', { paths: [idea], root: library, force: null, lib: null });
  await first.close();
  assert.equal(charted.ok, true, charted.message);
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
  // The editor's box is laid out apart from the frame, and still fills the document area.
  const box = await app.run(async () => {
    const host = document.querySelector('.kova-source-editor');
    const area = host.closest('.kova-doc-scroller').getBoundingClientRect();
    const r = host.getBoundingClientRect();
    return { contain: getComputedStyle(host).contain, fills: r.height >= area.height - 1 && r.width >= area.width - 1 };
  });
  assert.match(box.contain, /layout/);
  assert.ok(box.fills, `the source editor fills the document area: ${JSON.stringify(box)}`);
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
  const caretInLink = (offset) =>
    app.run(async (offset) => {
      const text = document.querySelector('.markdown-body a.zeph-wikilink').firstChild;
      text.parentElement.closest('[data-editable]').focus();
      const r = document.createRange();
      r.setStart(text, offset);
      r.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    }, offset);
  const dirtyMark = () => app.run(async () => !!document.querySelector('.kova-dirty-dot'));
  // A "]" in a wiki link's shown text cannot be a label of it.
  await caretInLink(2);
  await type(']');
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
  assert.equal(first, 'See Pl]ans now.');

  // Saving writes the rest; the tab stays unsaved and closing it asks.
  await keys([[Control, 's']]);
  await fileHolds(second, 'See [[Plans]] now.\n\nSecond block. More\n');
  await settle();
  assert.equal(await dirtyMark(), true);
  assert.equal(await app.run(async () => !!document.querySelector('.qn-editor-notice')), true);
  await keys([[Control, 'w']]);
  await waitFor('the question before closing', async () =>
    document.querySelector('.kova-confirm-card')?.textContent.includes('Unsaved Changes') ? true : null,
  );
  await app.run(async () =>
    [...document.querySelectorAll('.kova-confirm-card button')].find((b) => b.textContent === 'Keep Editing').click(),
  );
  await settle();

  // The user can keep editing: taking the "]" out again writes the block back.
  await caretInLink(3);
  await keys([Keys.Backspace, ArrowDown]);
  await waitFor('the notice gone', async () => (document.querySelector('.qn-editor-notice') ? null : true));
  await app.run(async () => document.querySelector('.kova-edit-pill').click());
  await fileHolds(second, 'See [[Plans]] now.\n\nSecond block. More\n');
  await pollUntil(async () => (!(await dirtyMark()) ? true : null), { what: 'the tab saved' });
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

/** Clicks with the mouse just past the end of the block whose text reads `text`, as a user would. */
async function clickEndOf(text) {
  const at = await waitFor(`the block "${text}"`, async (text) => {
    const block = [...document.querySelectorAll('.markdown-body [data-editable]')].find(
      (el) => el.textContent.trim() === text,
    );
    if (!block) return null;
    const range = document.createRange();
    range.selectNodeContents(block);
    const rects = range.getClientRects();
    const last = rects[rects.length - 1];
    return last ? { x: last.right + 12, y: (last.top + last.bottom) / 2 } : null;
  }, text);
  await app.session.clickAt(at.x, at.y);
  await waitFor('the clicked block focused', async () => (document.activeElement?.matches?.('.qn-editable') ? true : null));
}

const noticeShown = () => app.run(async () => !!document.querySelector('.qn-editor-notice'));

test('typing that cannot be written back survives a visit to another tab', async () => {
  const path = await editInTab('kept.md', 'See [[Plans]] now.\n', async () =>
    document.querySelector('.markdown-body a.zeph-wikilink') ? true : null,
  );
  await app.run(async () => {
    const text = document.querySelector('.markdown-body a.zeph-wikilink').firstChild;
    text.parentElement.closest('[data-editable]').focus();
    const r = document.createRange();
    r.setStart(text, 2);
    r.collapse(true);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await type(']');
  await keys([[Control, 's']]);
  await waitFor('the notice', async () => (document.querySelector('.qn-editor-notice') ? true : null));
  const shown = () => app.run(async () => document.querySelector('.markdown-body p')?.textContent ?? null);
  const clickTab = async (name) => {
    const at = await waitFor(`the tab ${name}`, async (name) => {
      const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes(name));
      // With many tabs open the strip scrolls: bring the tab into its view first, as a user would.
      tab?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = tab?.getBoundingClientRect();
      return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
    }, name);
    await app.session.clickAt(at.x, at.y);
  };
  await clickTab('typing.md');
  await waitFor('another tab', async () => (document.querySelector('.markdown-body a.zeph-wikilink') ? null : true));
  await clickTab('kept.md');
  await waitFor('the typing back', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'See Pl]ans now.' ? true : null,
  ).catch(async (err) => {
    throw new Error(`${err.message}; the block shows ${JSON.stringify(await shown())}`);
  });
  assert.equal(await app.run(async () => !!document.querySelector('.kova-dirty-dot')), true, 'the tab unsaved');
  assert.equal(await noticeShown(), true, 'the notice');
  assert.equal(readFileSync(path, 'utf8'), 'See [[Plans]] now.\n');
});

test('a wiki link picked from the "[[" menu and one typed by hand are saved as typed', async () => {
  const path = await editInTab('wiki.md', 'Ideas below.\n', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'Ideas below.' ? true : null,
  );
  await clickEndOf('Ideas below.');
  await keys([Enter]);
  await type('See [[Bra');
  const item = await waitFor('"Brand new idea" in the menu', async () => {
    const row = [...document.querySelectorAll('.qn-wikimenu-item')].find(
      (el) => el.querySelector('.qn-wikimenu-label')?.textContent === 'Brand new idea',
    );
    if (!row) return null;
    const r = row.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await app.session.clickAt(item.x, item.y);
  await waitFor('the menu closed', async () => (document.querySelector('.qn-wikimenu') ? null : true));
  await type(' and [[wiki target]] too');
  await keys([Keys.ArrowUp]);
  await settle();
  assert.equal(await noticeShown(), false);
  await keys([[Control, 's']]);
  await fileHolds(path, 'Ideas below.\n\nSee [[Brand new idea]] and [[wiki target]] too\n');
});

test('text typed after a footnote reference is saved after it, not inside it', async () => {
  const path = await editInTab('footnote-end.md', 'Before.\n\nA claim[^1]\n\n[^1]: The source.\n', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'Before.' ? true : null,
  );
  const sup = () => app.run(async () => document.querySelector('.markdown-body p sup').textContent);
  // Typed elsewhere first: that block's render puts the caret back where the user clicked, at
  // the end of the paragraph that ends in the marker.
  await clickEndOf('Before.');
  await type(' Typed.');
  await clickEndOf('A claim1');
  await keys([Home, End]);
  await type(' and more');
  await keys([Keys.ArrowUp]);
  await settle();
  assert.equal(await sup(), '1');
  await keys([[Control, 's']]);
  await fileHolds(path, 'Before. Typed.\n\nA claim[^1] and more\n\n[^1]: The source.\n');
});

test('an empty paragraph made with Enter writes nothing, and one Backspace removes it', async () => {
  const path = await editInTab('empty.md', 'One.\n\nTwo.\n', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'One.' ? true : null,
  );
  await clickEndOf('One.');
  await keys([Enter]);
  await waitFor('the new empty paragraph', async () =>
    document.activeElement?.matches?.('p.qn-editable[data-block-index="1"]') ? true : null,
  );
  await keys([[Control, 's']]);
  await settle();
  assert.equal(readFileSync(path, 'utf8'), 'One.\n\nTwo.\n');

  await clickEndOf('One.');
  await keys([Enter]);
  await waitFor('the new empty paragraph', async () =>
    document.activeElement?.matches?.('p.qn-editable[data-block-index="1"]') ? true : null,
  );
  await keys([Keys.Backspace]);
  await waitFor('the caret back in the first paragraph', async () =>
    document.activeElement?.matches?.('p.qn-editable[data-block-index="0"]') &&
    document.querySelectorAll('.markdown-body p').length === 2
      ? true
      : null,
  );
  await type('x');
  await keys([Enter, Enter]);
  await type('Three');
  await keys([Keys.ArrowDown]);
  await keys([[Control, 's']]);
  await fileHolds(path, 'One.x\n\nThree\n\nTwo.\n');
  assert.ok(!readFileSync(path, 'utf8').includes('\u00a0'));
});

test('Enter in a list item, then "- item": the item is saved with its text as typed', async () => {
  const path = await editInTab('list.md', '* first\n* second\n', async () =>
    document.querySelector('.markdown-body li')?.textContent === 'first' ? true : null,
  );
  await clickEndOf('first\nsecond');
  await keys([Enter]);
  await type('- item');
  await settle();
  await keys([[Control, 's']]);
  await fileHolds(path, '* first\n* second\n* \\- item\n');
  assert.equal(await noticeShown(), false);
});

test('Ctrl+E and Escape leave edit mode from a focused block, with the typing saved', async () => {
  const path = await editInTab('leave.md', 'Leave me.\n', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'Leave me.' ? true : null,
  );
  const reading = () =>
    waitFor('reading mode', async () => (document.querySelector('.markdown-body .qn-editable') ? null : true));
  await clickEndOf('Leave me.');
  await type(' Typed.');
  await keys([[Control, 'e']]);
  await reading();
  await fileHolds(path, 'Leave me. Typed.\n');

  await keys([[Control, 'e']]);
  await waitFor('edit mode', async () => (document.querySelector('.qn-editable') ? true : null));
  await clickEndOf('Leave me. Typed.');
  await type(' Again.');
  await keys([Keys.Escape]);
  await reading();
  await fileHolds(path, 'Leave me. Typed. Again.\n');
});

/** Clicks into the text `text` on the page, `offset` characters in. */
async function clickInText(text, offset) {
  const at = await waitFor(
    `the text "${text}"`,
    async (text, offset) => {
      const walker = document.createTreeWalker(document.querySelector('.markdown-body'), NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const i = n.data.indexOf(text);
        if (i < 0) continue;
        const range = document.createRange();
        range.setStart(n, i + offset);
        const rect = range.getClientRects()[0] ?? n.parentElement.getBoundingClientRect();
        return { x: rect.left + 1, y: (rect.top + rect.bottom) / 2 };
      }
      return null;
    },
    text,
    offset,
  );
  await app.session.clickAt(at.x, at.y);
}

test('clicks on links in edit mode put the caret there, and typing after a link keeps it', async () => {
  const path = await editInTab(
    'links.md',
    'Intro words.\n\n- [`get-pip.py`](#get-pippy)\n- [Second link](#second)\n- [Third link](#third)\n',
    async () => (document.querySelector('.markdown-body p')?.textContent === 'Intro words.' ? true : null),
  );
  await clickEndOf('Intro words.');
  await type(' zq13');
  // The web view moves the link inside the code when typing at its end: the link stays.
  await clickInText('get-pip.py', 3);
  await keys([End]);
  await type(' zq05');
  await clickInText('Second link', 3);
  await keys([End, Enter]);
  await type('zq14');
  await keys([Keys.ArrowUp]);
  await settle();
  await keys([[Control, 's']]);
  await fileHolds(
    path,
    'Intro words. zq13\n\n- [`get-pip.py zq05`](#get-pippy)\n- [Second link](#second)\n- zq14\n- [Third link](#third)\n',
  );
});

test('web, www and e-mail addresses typed into paragraphs are saved as typed, and typing after them too', async () => {
  const path = await editInTab(
    'addresses.md',
    'Plain words.\n\nSee https://example.com for more.\n',
    async () => (document.querySelector('.markdown-body p')?.textContent === 'Plain words.' ? true : null),
  );
  await clickEndOf('Plain words.');
  await type(' mail bob@example.org or www.example.com and https://a.org/x ok');
  await clickEndOf('See https://example.com for more.');
  await type(' zq21');
  await settle();
  await keys([[Control, 's']]);
  await fileHolds(
    path,
    'Plain words. mail bob@example.org or www.example.com and https://a.org/x ok\n\nSee https://example.com for more. zq21\n',
  );
  // Shown as links once the block renders again; typing after one is still saved.
  await waitFor('the typed address shown as a link', async () =>
    document.querySelector('.markdown-body p a[href="https://a.org/x"]') ? true : null,
  );
  await clickEndOf('Plain words. mail bob@example.org or www.example.com and https://a.org/x ok');
  await type(' zq22');
  await settle();
  await keys([[Control, 's']]);
  await fileHolds(
    path,
    'Plain words. mail bob@example.org or www.example.com and https://a.org/x ok zq22\n\nSee https://example.com for more. zq21\n',
  );
});

test('the text of a reference link is typed into, keeping its definition; Enter in a task item types into the new item', async () => {
  const path = await editInTab(
    'references.md',
    'Skip [bufferutil][] or [utf-8-validate] here.\n\n' +
      '- [ ] At least one reviewer\n- [ ] Notes\n\n' +
      '[bufferutil]: https://e.org/b\n[utf-8-validate]: https://e.org/u\n',
    async () =>
      document.querySelector('.markdown-body p')?.textContent === 'Skip bufferutil or utf-8-validate here.'
        ? true
        : null,
  );
  await clickInText('bufferutil', 6);
  await type('QQ');
  await clickInText('utf-8-validate', 5);
  await type('zq');
  await clickInText('At least one', 8);
  await keys([Enter]);
  await type('zq2');
  await keys([Keys.ArrowUp]);
  await settle();
  await keys([[Control, 's']]);
  await fileHolds(
    path,
    'Skip [bufferQQutil][bufferutil] or [utf-8zq-validate][utf-8-validate] here.\n\n' +
      '- [ ] At least\n- [ ] zq2one reviewer\n- [ ] Notes\n\n' +
      '[bufferutil]: https://e.org/b\n[utf-8-validate]: https://e.org/u\n',
  );
});

test('lines pasted at the end of an item are saved as items; Ctrl+Z elsewhere takes back only a paste that was refused', async () => {
  const path = await editInTab(
    'pasting.md',
    '1. **Testing**: when testing:\n   * Use isolated environments.\n   * Do not attempt to access data.\n\nFailure may result in bans.\n',
    async () =>
      document.querySelector('.markdown-body p:last-of-type')?.textContent === 'Failure may result in bans.'
        ? true
        : null,
  );
  const paste = async (text) => {
    assert.equal((await app.invoke('plugin:clipboard-manager|write_text', { text })).ok, true);
    await keys([[Control, 'v']]);
  };
  await clickInText('Use isolated', 3);
  await keys([End]);
  await paste('first pasted line\nsecond pasted line');
  await clickInText('Failure may', 3);
  await settle();
  // Pasted inside an item's text, the lines cannot be written as items: refused, kept on the page.
  await clickInText('Do not attempt', 6);
  await paste('mid one\nmid two');
  await clickInText('Failure may', 3);
  await waitFor('the notice', async () => (document.querySelector('.qn-editor-notice') ? true : null));
  await keys([[Control, 'z']]);
  await waitFor('the refused paste taken back', async () =>
    !document.querySelector('.qn-editor-notice') &&
    !document.querySelector('.markdown-body').textContent.includes('mid one')
      ? true
      : null,
  );
  await keys([[Control, 's']]);
  await fileHolds(
    path,
    '1. **Testing**: when testing:\n   * Use isolated environments.\n   * first pasted line\n   * second pasted line\n' +
      '   * Do not attempt to access data.\n\nFailure may result in bans.\n',
  );
});

// Real documents: five READMEs of the front end's own dependencies, copied at run time.
const soakDocuments = [
  'minimatch/README.md',
  'zustand/README.md',
  'unified/readme.md',
  'dompurify/README.md',
  'eslint/README.md',
];

test('a soak of edits at the ends of random blocks of real documents keeps every edit and nothing else', async () => {
  const modules = join(import.meta.dirname, '..', '..', 'frontend', 'node_modules');
  const random = seeded(66);
  const perDocument = 10;
  let made = 0;
  let kept = 0;
  const failures = [];
  for (const [n, name] of soakDocuments.entries()) {
    const original = readFileSync(join(modules, name), 'utf8');
    const path = await editInTab(`soak-${n}.md`, original, async () =>
      document.querySelectorAll('.markdown-body [data-editable]').length > 5 ? true : null,
    );
    let expected = original;
    const markers = [];
    // Every list can take the caret, also one whose items hold paragraphs and code.
    const listsOutside = await app.run(async () =>
      [...document.querySelectorAll('.markdown-body > * > * > ul, .markdown-body > * > * > ol, .markdown-body > ul')]
        .filter((list) => !list.hasAttribute('data-editable'))
        .map((list) => list.textContent.trim().slice(0, 60)),
    );
    assert.deepEqual(listsOutside, [], `${name}: lists that cannot be edited`);
    // Blocks whose text ends in plain text that ends their source too, so where the typing
    // goes in the file is known without the editor's help.
    const candidates = await app.run(async () =>
      [...document.querySelectorAll('.markdown-body [data-editable]')]
        .filter((el) => el.getAttribute('data-block-type') !== 'code')
        .map((el) => {
          const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
          let last = null;
          while (walker.nextNode()) if (walker.currentNode.data.trim() !== '') last = walker.currentNode;
          if (!last || !last.parentElement.matches('[data-editable], li, p')) return null;
          return { index: el.dataset.blockIndex, tail: last.data.trimEnd().slice(-16) };
        })
        .filter((c) => c && c.tail.length >= 6),
    );
    for (let i = 0; i < perDocument; i++) {
      const pick = candidates[Math.floor(random() * candidates.length)];
      const at = expected.indexOf(`${pick.tail}\n`);
      if (at < 0 || expected.indexOf(`${pick.tail}\n`, at + 1) >= 0) {
        i--;
        candidates.splice(candidates.indexOf(pick), 1);
        if (candidates.length === 0) break;
        continue;
      }
      const marker = ` soak${n}x${i}`;
      await app.run(async (index) => {
        const el = document.querySelector(`.markdown-body [data-editable][data-block-index="${index}"]`);
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        let last = null;
        while (walker.nextNode()) if (walker.currentNode.data.trim() !== '') last = walker.currentNode;
        el.focus();
        const range = document.createRange();
        range.setStart(last, last.data.trimEnd().length);
        range.collapse(true);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
      }, pick.index);
      await type(marker);
      await settle();
      made++;
      markers.push(marker);
      const end = at + pick.tail.length;
      expected = expected.slice(0, end) + marker + expected.slice(end);
      pick.tail = `${pick.tail}${marker}`.slice(-16);
    }
    await app.run(async () => document.activeElement?.blur());
    await settle();
    await keys([[Control, 's']]);
    await pollUntil(async () => markers.every((m) => readFileSync(path, 'utf8').includes(m)) || null, {
      timeoutMs: 15_000,
      what: `${name}: every typed marker in the saved file`,
    }).catch(() => {});
    const saved = readFileSync(path, 'utf8');
    kept += markers.filter((m) => saved.split(m).length === 2).length;
    if (saved !== expected) failures.push({ name, saved, expected });
    await keys([[Control, 'e']]);
  }
  console.log(`editing soak: ${kept} of ${made} edits kept`);
  for (const { name, saved, expected } of failures) {
    let at = 0;
    while (at < saved.length && saved[at] === expected[at]) at++;
    console.log(`${name} differs at ${at}: saved ${JSON.stringify(saved.slice(at - 40, at + 60))}, expected ${JSON.stringify(expected.slice(at - 40, at + 60))}`);
  }
  assert.equal(failures.length, 0, `${failures.length} documents differ from the original with the edits`);
  assert.equal(kept, made);
});
