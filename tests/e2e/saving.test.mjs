// Saving never loses what was typed, in the real window with real key presses: the source editor
// keeps the focus across Ctrl+S, Ctrl+Z works after a save, a file changed on disk under unsaved
// changes keeps both versions and the window says so, switching to source mode and back or
// switching the theme keeps the reading place, and closing the window with empty new documents
// writes nothing.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp, programPids } from './app.mjs';
import { editingHelpers, returningUserDirs } from './editing.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const { Control, Shift, End } = Keys;

let app;
let dirs;
let folder;

before(async () => {
  dirs = returningUserDirs('kova-saving-e2e-');
  folder = join(dirs.home, 'docs');
  mkdirSync(folder);
  const first = join(folder, 'first.md');
  writeFileSync(first, 'First.\n');
  app = await launchApp({ dirs, args: [first] });
});
after(async () => {
  await app?.close();
});

const { keys, type, waitFor, fileHolds, settle, caretAtEnd } = editingHelpers(() => app);

/** Writes `name` into the folder, opens it in a tab of its own and waits until `first` shows. */
async function open(name, text, first) {
  const path = join(folder, name);
  writeFileSync(path, text);
  await app.execute('kova.core.openFile', { path });
  await waitFor(`${name} on the page`, async (first) =>
    [...document.querySelectorAll('.markdown-body p, .markdown-body h1')].some((el) => el.textContent === first) || null,
  first);
  return path;
}

/** Edit mode (Ctrl+E) on the active tab, waiting for editable blocks. */
async function editMode() {
  await keys([[Control, 'e']]);
  await waitFor('edit mode', async () => (document.querySelector('.qn-editable') ? true : null));
}

const dialogTitle = () => app.run(async () => document.querySelector('.kova-confirm-title')?.textContent ?? null);

async function dismissDialog() {
  await app.run(async () => {
    const ok = [...document.querySelectorAll('.kova-confirm-card button')].find((b) => b.textContent === 'OK');
    ok?.click();
  });
  await waitFor('the dialog to close', async () => (document.querySelector('.kova-confirm-title') ? null : true));
}

test('Ctrl+S in source mode keeps the focus: what is typed next goes into the document', async () => {
  const path = await open('source-save.md', 'Line one.\n', 'Line one.');
  await editMode();
  await keys([[Control, Shift, 'e']]);
  await waitFor('the source editor, focused', async () =>
    document.activeElement?.matches?.('.cm-editor .cm-content') ? true : null,
  );
  await keys([[Control, End]]);
  await type('typed');
  await keys([[Control, 's']]);
  await fileHolds(path, 'Line one.\ntyped');
  await type(' after the save');
  await keys([[Control, 's']]);
  await fileHolds(path, 'Line one.\ntyped after the save');
  assert.equal(await app.run(async () => Boolean(document.activeElement?.matches?.('.cm-editor .cm-content'))), true);
  await keys([[Control, Shift, 'e']]);
  await waitFor('the block view again', async () => (document.querySelector('.kova-source-editor') ? null : true));
});

test('Ctrl+Z after a save undoes the saved edit', async () => {
  const path = await open('undo.md', 'Words.\n\nSecond.\n', 'Words.');
  await editMode();
  await caretAtEnd('Words.');
  await type(' More.');
  // Into the next block: the edit is written back as the caret leaves it.
  await keys([Keys.ArrowDown]);
  await waitFor('the edit written back', async () =>
    document.querySelector('.kova-tab-dirty') && document.activeElement?.textContent === 'Second.' ? true : null,
  );
  await keys([[Control, 's']]);
  await fileHolds(path, 'Words. More.\n\nSecond.\n');
  await settle();
  await keys([[Control, 'z']]);
  await waitFor('the edit undone on the page', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'Words.' ? true : null,
  );
  await keys([[Control, 's']]);
  await fileHolds(path, 'Words.\n\nSecond.\n');
});

test('a file changed on disk under unsaved changes keeps both versions when saved, and the window says so', async () => {
  const path = await open('plan.md', '# Plan\n\nOurs.\n', 'Ours.');
  await editMode();
  await caretAtEnd('Ours.');
  await type(' Typed here.');
  // Another program (a sync pull, a git pull, another editor) writes the file meanwhile.
  writeFileSync(path, '# Plan\n\nTheirs, from elsewhere.\n');
  await settle();
  await keys([[Control, 's']]);
  await fileHolds(path, '# Plan\n\nOurs. Typed here.\n').catch(async (err) => {
    const shown = await app.run(async () => document.querySelector('.kova-confirm-card')?.textContent ?? null);
    throw new Error(`${err.message}; the window shows ${shown}; the folder holds ${readdirSync(folder)}`);
  });
  await fileHolds(join(folder, 'plan (conflicted copy).md'), '# Plan\n\nTheirs, from elsewhere.\n');
  await pollUntil(async () => (await dialogTitle()) === 'Changed on disk' || null, { what: 'the notice in the window' });
  const message = await app.run(async () => document.querySelector('.kova-confirm-card')?.textContent ?? '');
  assert.match(message, /Both versions are kept/);
  assert.match(message, /plan \(conflicted copy\)\.md/);
  await dismissDialog();
  // The next save knows the file as it wrote it: no second copy.
  await caretAtEnd('Ours. Typed here.');
  await type(' Again.');
  await keys([[Control, 's']]);
  await fileHolds(path, '# Plan\n\nOurs. Typed here. Again.\n');
  assert.equal(existsSync(join(folder, 'plan (conflicted copy 2).md')), false);
  assert.equal(await dialogTitle(), null);
});

test('a tab without unsaved changes follows its file changed on disk, in edit and in source mode', async () => {
  const path = await open('follows.md', '# Follows\n\nOld line.\n', 'Old line.');
  await editMode();
  await caretAtEnd('Old line.');
  // Another program (a sync pull, a git pull) writes the file while the tab shows it.
  writeFileSync(path, '# Follows\n\nNew line from elsewhere.\n');
  await waitFor(
    'the new text on the page',
    async () =>
      [...document.querySelectorAll('.markdown-body p')].some((p) => p.textContent === 'New line from elsewhere.') ||
      null,
  );
  await caretAtEnd('New line from elsewhere.');
  await type(' Typed.');
  await keys([[Control, 's']]);
  await fileHolds(path, '# Follows\n\nNew line from elsewhere. Typed.\n');
  assert.equal(existsSync(join(folder, 'follows (conflicted copy).md')), false);
  assert.equal(await dialogTitle(), null);
  // The source editor follows too.
  await keys([[Control, Shift, 'e']]);
  await waitFor('the source editor', async () => (document.querySelector('.cm-content') ? true : null));
  // The caret after the heading's word stays there while the last line changes.
  await keys([[Control, Keys.Home], End]);
  writeFileSync(path, '# Follows\n\nThird version.\n');
  await waitFor(
    'the new text in the source editor',
    async () => document.querySelector('.cm-content')?.textContent?.includes('Third version.') || null,
  );
  await type('Z');
  await keys([[Control, 's']]);
  await fileHolds(path, '# FollowsZ\n\nThird version.\n');
  await keys([[Control, Shift, 'e']]);
  await waitFor('the block view again', async () => (document.querySelector('.cm-content') ? null : true));
  assert.equal(existsSync(join(folder, 'follows (conflicted copy).md')), false);
});

for (const how of ['deleted', 'renamed']) {
  test(`a file ${how} outside under its tab is said in the window, and a save does not write it back unasked`, async () => {
    const name = `gone-${how}.md`;
    const path = await open(name, '# Gone\n\nHere.\n', 'Here.');
    await editMode();
    await caretAtEnd('Here.');
    await type(' Mine.');
    await keys([Keys.ArrowUp]);
    await waitFor('the edit written back', async () => (document.querySelector('.kova-tab-dirty') ? true : null));
    if (how === 'deleted') rmSync(path);
    else renameSync(path, join(folder, `moved-${name}`));
    const notice = await waitFor(
      'the notice on the document',
      async () => document.querySelector('.kova-disk-notice')?.textContent ?? null,
    );
    assert.match(notice, /no longer exists/);
    await keys([[Control, 's']]);
    await pollUntil(async () => (await dialogTitle()) === 'File not found' || null, { what: 'the question' });
    await app.run(async () =>
      [...document.querySelectorAll('.kova-confirm-card button')]
        .find((b) => b.textContent === 'Keep Unsaved')
        ?.click(),
    );
    await settle();
    assert.equal(existsSync(path), false, 'the save wrote the file back');
    assert.equal(await app.run(async () => Boolean(document.querySelector('.kova-tab-dirty'))), true);
    // Asked again, the user has it written there.
    await keys([[Control, 's']]);
    await pollUntil(async () => (await dialogTitle()) === 'File not found' || null, { what: 'the question again' });
    await app.run(async () =>
      [...document.querySelectorAll('.kova-confirm-card button')]
        .find((b) => b.textContent === 'Save There Again')
        ?.click(),
    );
    await fileHolds(path, '# Gone\n\nHere. Mine.\n');
    await waitFor('the notice gone', async () => (document.querySelector('.kova-disk-notice') ? null : true));
  });
}

test('switching to source mode and back keeps the reading place', async () => {
  const paragraphs = Array.from({ length: 120 }, (_, i) => `Paragraph ${i + 1}: ${'some words to read '.repeat(6).trim()}`);
  await open('long.md', `${paragraphs.join('\n\n')}\n`, paragraphs[0]);
  await editMode();
  await waitFor('the whole document on the page', async () =>
    document.querySelector('.markdown-body [data-block-index="119"]') ? true : null,
  );
  // The reader scrolls to paragraph 70.
  await app.run(async () => {
    const scroller = document.querySelector('.kova-doc-scroller');
    const p = document.querySelector('.markdown-body [data-block-index="69"]');
    scroller.scrollTop += p.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    document.activeElement?.blur();
  });
  await settle();
  await keys([[Control, Shift, 'e']]);
  const topLine = () =>
    app.run(async () => {
      const scroller = document.querySelector('.cm-scroller');
      if (!scroller) return null;
      const top = scroller.getBoundingClientRect().top + 30;
      const line = [...document.querySelectorAll('.cm-line')].find((l) => l.getBoundingClientRect().bottom > top);
      return line?.textContent.match(/^Paragraph \d+/)?.[0] ?? null;
    });
  await pollUntil(async () => (await topLine()) === 'Paragraph 70' || null, {
    what: 'paragraph 70 at the top of the source editor',
  }).catch(async (err) => {
    throw new Error(`${err.message}; the top shows ${await topLine()}`);
  });
  // In the source editor the reader moves on to paragraph 95.
  await app.run(async () => {
    const scroller = document.querySelector('.cm-scroller');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
    // The editor draws only the lines near the view: scroll down until the line is drawn.
    let line = null;
    for (let step = 0; step < 100 && !line; step++) {
      line = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent.startsWith('Paragraph 95:'));
      if (!line) {
        scroller.scrollTop += scroller.clientHeight / 2;
        await frame();
      }
    }
    scroller.scrollTop += line.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    await frame();
  });
  await settle();
  await keys([[Control, Shift, 'e']]);
  const topBlock = () =>
    app.run(async () => {
      const scroller = document.querySelector('.kova-doc-scroller');
      if (!scroller || document.querySelector('.kova-source-editor')) return null;
      const top = scroller.getBoundingClientRect().top + 30;
      const block = [...document.querySelectorAll('.markdown-body [data-block-index]')].find(
        (b) => b.getBoundingClientRect().bottom > top,
      );
      return block?.textContent.match(/^Paragraph \d+/)?.[0] ?? null;
    });
  await pollUntil(async () => (await topBlock()) === 'Paragraph 95' || null, {
    what: 'paragraph 95 at the top of the page',
  }).catch(async (err) => {
    throw new Error(`${err.message}; the top shows ${await topBlock()}`);
  });
});

test('switching the theme near the end of a document with diagrams keeps the reading place', async () => {
  const parts = [];
  for (let i = 1; i <= 30; i++) {
    parts.push(`Section ${i}: ${'words to read here '.repeat(8).trim()}`);
    if (i % 5 === 0) {
      parts.push(`\`\`\`mermaid\ngraph TD\n  A[Start ${i}] --> B{Choice}\n  B --> C[One]\n  B --> D[Two]\n  C --> E[End]\n  D --> E\n\`\`\``);
    }
  }
  await open('diagrams.md', `${parts.join('\n\n')}\n`, parts[0]);
  await pollUntil(() => app.run(async () => [...document.querySelectorAll('.markdown-body .mermaid-diagram')].filter((d) => d.shadowRoot?.querySelector('svg')).length >= 6 || null), {
    timeoutMs: 30_000,
    what: 'the diagrams drawn',
  });
  await settle();
  const offsetOf27 = () =>
    app.run(async () => {
      const scroller = document.querySelector('.kova-doc-scroller');
      const p = [...document.querySelectorAll('.markdown-body p')].find((el) => el.textContent.startsWith('Section 27:'));
      return Math.round(p.getBoundingClientRect().top - scroller.getBoundingClientRect().top);
    });
  await app.run(async () => {
    const scroller = document.querySelector('.kova-doc-scroller');
    const p = [...document.querySelectorAll('.markdown-body p')].find((el) => el.textContent.startsWith('Section 27:'));
    scroller.scrollTop += p.getBoundingClientRect().top - scroller.getBoundingClientRect().top - 40;
  });
  await settle();
  const before = await offsetOf27();
  for (const round of ['dark', 'light']) {
    await app.execute('kova.core.toggleTheme');
    await pollUntil(async () => (await app.run(async () => document.documentElement.dataset.theme)) === round || null, {
      what: `the ${round} theme`,
    });
    // With the diagrams drawn again, section 27 is where it was.
    const drawn = () => app.run(async () => [...document.querySelectorAll('.markdown-body .mermaid-diagram')].filter((d) => d.shadowRoot?.querySelector('svg')).length >= 6);
    await pollUntil(async () => ((await drawn()) && (await offsetOf27()) === before) || null, {
      timeoutMs: 20_000,
      what: `section 27 at ${before} px in the ${round} theme`,
    }).catch(async (err) => {
      throw new Error(`${err.message}; it is at ${await offsetOf27()} px`);
    });
  }
});

test('closing the window with two empty new documents writes no file', async () => {
  const before = new Set(listMarkdown(dirs.home));
  await app.run(async () => document.activeElement?.blur());
  await keys([[Control, 'n']]);
  await waitFor('the first new document', async () => (document.querySelector('.qn-editable') ? true : null));
  await keys([[Control, 'n']]);
  await settle();
  const names = await app.run(async () =>
    [...document.querySelectorAll('.kova-tab[data-tab-id] .kova-tab-label')].map((t) => t.textContent),
  );
  assert.equal(names.filter((n) => /^Note \d{4}-\d\d-\d\d \d\d\.\d\d$/.test(n)).length, 2, `tabs: ${names}`);
  const [program] = programPids(app);
  await app.run(async () => {
    window.webkit.messageHandlers.kova.postMessage({ cmd: 'plugin:window|close', args: {} });
  });
  await pollUntil(() => !programPids(app).includes(program) || null, { timeoutMs: 15_000, what: 'the program to end' });
  const written = listMarkdown(dirs.home).filter((p) => !before.has(p));
  assert.deepEqual(written, []);
});

function listMarkdown(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.md')) found.push(path);
    }
  };
  walk(root);
  return found;
}
