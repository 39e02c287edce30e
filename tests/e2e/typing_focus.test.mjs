// Where typed keys go, with real key presses in the real window: keys typed into quick open or
// the command palette reach only them while a big note finishes opening; every new draft takes
// typing; the source editor keeps Tab and the file's final newline.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { editingHelpers, returningUserDirs } from './editing.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const { Control, Shift, Enter, End, Tab } = Keys;

let app;
let dirs;
let big;
let small;
let bigText;

/** About `kb` kilobytes of varied Markdown: headings, paragraphs, lists and code. */
function bigNote(kb) {
  const parts = ['# Field notes\n'];
  for (let i = 0; parts.join('\n').length < kb * 1024; i++) {
    parts.push(`## Section ${i}\n`);
    parts.push(`Paragraph ${i} tells what was seen on day ${i}, with *some* emphasis and a [link](#section-${i}).\n`);
    parts.push(`- item ${i}.1\n- item ${i}.2 with \`code\`\n`);
    if (i % 5 === 0) parts.push('```js\nconst x = 1;\n```\n');
  }
  return parts.join('\n');
}

/** Where two texts first differ, with a little of each around it. */
function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return `${i}: ${JSON.stringify(a.slice(Math.max(0, i - 20), i + 40))} vs ${JSON.stringify(b.slice(Math.max(0, i - 20), i + 40))}`;
}

before(async () => {
  dirs = returningUserDirs('kova-typing-focus-e2e-');
  big = join(dirs.home, 'bignote.md');
  small = join(dirs.home, 'smallnote.md');
  bigText = bigNote(200);
  writeFileSync(big, bigText);
  writeFileSync(small, 'Small note.\n');
  const data = join(dirs.dataHome, 'ai.kova.md', 'store.json');
  const stored = JSON.parse(readFileSync(data, 'utf8'));
  stored.defaultDocMode = { value: 'edit' };
  stored.recentFiles = { value: [big, small] };
  writeFileSync(data, JSON.stringify(stored));
  app = await launchApp({ dirs });
});
after(async () => {
  await app?.close();
});

const { keys, type, waitFor, fileHolds, settle, caretAtEnd } = editingHelpers(() => app);

// A command's reply comes back as the automation channel's text: "executed <id> → <JSON>".
const reply = (text) => {
  const value = JSON.parse(text.slice(text.indexOf('→') + 1));
  return typeof value === 'string' ? JSON.parse(value) : value;
};
const tabs = async () => reply(await app.execute('kova.core.tabs')).tabs;
const content = async (tabId) => reply(await app.execute('kova.core.getDocContent', tabId ? { tabId } : {}));
const paletteText = () => app.run(async () => document.querySelector('.kova-palette-input')?.value ?? null);

test('keys typed into quick open while a big note opens in edit mode reach quick open only', async () => {
  // One burst, as fast as the window takes keys: open the big note, then at once quick open again.
  await keys([[Control, 'p'], ...'bignote', Enter, [Control, 'p'], ...'smallnote']);
  await waitFor('the big note in a tab', async () =>
    document.querySelector('.markdown-body .qn-editable') ? true : null,
  );
  await settle();
  // Whatever finished loading meanwhile (the render, the first block's focus) took no key.
  await pollUntil(async () => ((await paletteText()) === 'smallnote' ? true : null), {
    timeoutMs: 10_000,
    what: 'quick open holding the typed name',
  }).catch(async (err) => {
    throw new Error(`${err.message}; it holds ${JSON.stringify(await paletteText())}, focus on ${await app.run(async () => document.activeElement?.outerHTML.slice(0, 80))}`);
  });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await paletteText(), 'smallnote');
  const bigTab = (await tabs()).find((t) => t.path === big);
  const bigNow = await content(bigTab.id);
  assert.equal(bigNow.content === bigText, true, `the big note holds what is on disk; it differs at ${firstDifference(bigNow.content, bigText)}`);
  assert.equal(bigNow.dirty, false, 'the big note is not unsaved');
  await keys([Enter]);
  await waitFor('the small note', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'Small note.' ? true : null,
  );
  // Leaving edit mode on the big note writes nothing to it.
  await app.run(async (id) => document.querySelector(`.kova-tab[data-tab-id="${id}"]`)?.click(), bigTab.id);
  await waitFor('the big note shown', async () => (document.querySelector('.markdown-body h1')?.textContent === 'Field notes' ? true : null));
  await app.execute('kova.core.toggleEditMode', { on: false });
  await settle();
  assert.equal(readFileSync(big, 'utf8') === bigText, true, 'the big note on disk is unchanged');
});

test('letters typed right after Ctrl+Shift+P reach the palette, and Enter runs what they match', async () => {
  const bar = () => app.run(async () => Boolean(document.querySelector('.kova-statusbar')));
  const shown = await bar();
  // From a block holding typing not written back: the palette's opening commits it, and the
  // render that follows puts a caret back.
  await app.execute('kova.core.openFile', { path: small });
  await app.execute('kova.core.toggleEditMode', { on: true });
  await waitFor('the small note in edit mode', async () =>
    document.querySelector('.markdown-body p.qn-editable')?.textContent === 'Small note.' ? true : null,
  );
  await caretAtEnd('Small note.');
  await type(' ok');
  await keys([[Control, Shift, 'p'], ...'toggle status bar', Enter]);
  await waitFor('the palette closed', async () => (document.querySelector('.kova-palette') ? null : true));
  await waitFor('the status bar toggled', async (shown) =>
    Boolean(document.querySelector('.kova-statusbar')) !== shown ? true : null,
  shown);
  await keys([[Control, Shift, 'p'], ...'toggle status bar', Enter]);
  await waitFor('the status bar back', async (shown) =>
    Boolean(document.querySelector('.kova-statusbar')) === shown ? true : null,
  shown);
  assert.equal(await bar(), shown);
  const note = await content();
  assert.equal(note.content, 'Small note. ok\n');
});

test('every new draft takes typing, the second and third too, and keys typed at once after Ctrl+N; an untouched one closes without a question', async () => {
  const drafts = [
    ['firstdraft', true],
    ['seconddraft', true],
    ['thirddraft', true],
    ['typedatonce', false],
  ];
  for (const [word, waitForFocus] of drafts) {
    await keys([[Control, 'n']]);
    if (waitForFocus)
      await waitFor('the new draft\'s block focused', async () =>
        document.activeElement?.matches?.('.markdown-body [data-editable]') ? true : null,
      );
    await type(word);
    await waitFor(`${word} in a block of the new draft`, async (word) => {
      const el = document.activeElement?.closest?.('[data-editable]');
      return el && el.textContent.includes(word) ? true : null;
    }, word).catch(async (err) => {
      const seen = await app.run(async () => ({
        focused: document.activeElement?.outerHTML.slice(0, 120),
        body: document.querySelector('.markdown-body')?.innerHTML.slice(0, 200),
      }));
      throw new Error(`${err.message}; ${JSON.stringify(seen)}`);
    });
    await keys([[Control, 's']]);
    await fileHolds(join(dirs.home, 'Documents', 'Kova Notes', `${word}.md`), `${word}\n`).catch(async () =>
      fileHolds(join(dirs.home, 'Kova Notes', `${word}.md`), `${word}\n`),
    );
  }
  // An untouched draft closes without a question: it holds nothing to lose.
  const count = async () => (await tabs()).length;
  const before = await count();
  await keys([[Control, 'n']]);
  await waitFor('the untouched draft\'s block focused', async () =>
    document.activeElement?.matches?.('.markdown-body [data-editable]') ? true : null,
  );
  await keys([[Control, 'w']]);
  await pollUntil(async () => ((await count()) === before ? true : null), {
    timeoutMs: 10_000,
    what: 'the untouched draft closed',
  });
  assert.equal(await app.run(async () => document.querySelector('.kova-confirm-title')?.textContent ?? null), null);
});

test('after the close question over unsaved typing, Escape keeps editing and the next keys go on in the text', async () => {
  const note = join(dirs.home, 'keepediting.md');
  writeFileSync(note, 'Keep typing here.\n\nAnother paragraph.\n');
  await app.execute('kova.core.openFile', { path: note });
  await waitFor('the note in edit mode', async () =>
    [...document.querySelectorAll('.markdown-body p.qn-editable')].some((p) => p.textContent === 'Keep typing here.')
      ? true
      : null,
  );
  await caretAtEnd('Keep typing here.');
  await type(' one');
  await keys([[Control, 'w']]);
  await waitFor('the close question', async () =>
    document.querySelector('.kova-confirm-title')?.textContent === 'Unsaved Changes' ? true : null,
  );
  await keys([[Keys.Escape]]);
  await waitFor('the question gone', async () => (document.querySelector('.kova-confirm-title') ? null : true));
  await type(' two');
  await keys([[Control, 's']]);
  await fileHolds(note, 'Keep typing here. one two\n\nAnother paragraph.\n');
});

test('the source editor: Tab indents in it, the next letters land there, and a save keeps the final newline', async () => {
  const path = join(dirs.home, 'source.md');
  writeFileSync(path, '# Title\n\n- one\n- two\n');
  await app.execute('kova.core.openFile', { path });
  await waitFor('the note in edit mode', async () =>
    document.querySelector('.markdown-body h1.qn-editable') ? true : null,
  );
  await keys([[Control, Shift, 'e']]);
  await waitFor('the source editor, focused', async () =>
    document.activeElement?.matches?.('.cm-editor .cm-content') ? true : null,
  );
  await keys([[Control, Keys.Home], End]);
  await type(' A');
  await keys([[Control, 's']]);
  await fileHolds(path, '# Title A\n\n- one\n- two\n');
  // Tab on the last item's line: the editor keeps the focus and indents it; the next letters follow.
  await app.run(async () => {
    const lines = [...document.querySelectorAll('.cm-line')];
    const two = lines.find((l) => l.textContent === '- two');
    const range = document.createRange();
    range.selectNodeContents(two);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  await settle();
  await keys([Tab]);
  await type('zq');
  await settle();
  assert.equal(await app.run(async () => Boolean(document.activeElement?.matches?.('.cm-editor .cm-content'))), true);
  await keys([[Control, 's']]);
  const saved = await pollUntil(
    async () => {
      const text = readFileSync(path, 'utf8');
      return text.includes('zq') ? text : null;
    },
    { timeoutMs: 10_000, what: 'the typed letters saved' },
  ).catch(() => readFileSync(path, 'utf8'));
  assert.match(saved, /^# Title A\n\n- one\n[ \t]+- twozq\n$/);
  await keys([[Control, Shift, 'e']]);
  await waitFor('the block view again', async () => (document.querySelector('.kova-source-editor') ? null : true));
});
