// The program starts, shows its window and serves its start page; started with a document, it
// draws that document before the plugins start, and their panels and commands come after it,
// the panels together in one change of the window. The frame renders while the window is sized
// and placed, and the window is shown only after that; a launch document with formulas and code
// shows them typeset and highlighted.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { APP_IDENTIFIER, APP_ORIGIN, launchApp, writeReturningStore } from './app.mjs';
import { returningUserDirs } from './editing.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

test('the main window is shown with the start page rendered', async () => {
  const page = await app.run(async () => ({
    visibility: document.visibilityState,
    href: location.href,
    origin: location.origin,
    rootChildren: document.getElementById('root')?.childElementCount ?? -1,
  }));
  assert.equal(page.visibility, 'visible');
  assert.equal(page.href, `${APP_ORIGIN}/index.html`);
  assert.equal(page.origin, APP_ORIGIN);
  assert.ok(page.rootChildren > 0, `#root has no rendered children (${page.rootChildren})`);
});

test('an app route such as /settings is answered with the start page', async () => {
  const pages = await app.run(async () => {
    const read = async (path) => {
      const response = await fetch(path);
      return { status: response.status, body: await response.text() };
    };
    return { start: await read('/index.html'), settings: await read('/settings') };
  });
  assert.equal(pages.start.status, 200);
  assert.equal(pages.settings.status, 200);
  assert.ok(pages.start.body.includes('id="root"'), 'the start page has no #root');
  assert.equal(pages.settings.body, pages.start.body);
});

test('a launch document is drawn before the plugins start; their panels and the later commands come after', async () => {
  const dirs = returningUserDirs('kova-e2e-startup-order-');
  const file = join(dirs.home, 'Order.md');
  writeFileSync(file, '# Order\n\nDrawn before the plugins start.\n');
  const started = await launchApp({ dirs, args: [file] });
  try {
    // Watches the frame from now on: the first change that brings in one of the plugins' pieces
    // (a rail button, the calendar's month) brings all of them. When they
    // are in before the watch starts, there is nothing to see.
    const watching = started.run(async () => {
      const railButtons = () => document.querySelectorAll('.kova-activitybar button').length;
      const pieces = () => ({
        railButtons: railButtons(),
        calendarMonth: document.querySelector('.kova-calendar-grid') !== null,
      });
      const before = pieces();
      if (before.calendarMonth) return { watched: false };
      return new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          const now = pieces();
          if (now.railButtons === before.railButtons && !now.calendarMonth) return;
          observer.disconnect();
          resolve({ watched: true, railButtonsBefore: before.railButtons, first: now });
        });
        observer.observe(document.body, { subtree: true, childList: true });
      });
    });
    const seen = await pollUntil(
      () =>
        started.run(async () => {
          const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
          const marks = { shown: at('kova:launch-document-shown'), plugins: at('kova:plugins-starting') };
          const calendar = document.querySelector('.kova-calendar') !== null;
          if (marks.shown === null || marks.plugins === null || !calendar) return null;
          return { ...marks, text: document.querySelector('.markdown-body')?.textContent ?? '' };
        }),
      { timeoutMs: 30_000, what: 'the launch document, the plugins and the calendar panel' },
    );
    const arrival = await watching;
    assert.ok(seen.text.includes('Drawn before the plugins start.'), seen.text);
    if (arrival.watched) {
      assert.deepEqual(
        arrival.first,
        { railButtons: arrival.first.railButtons, calendarMonth: true },
        `the first change that brought a plugin's piece into the frame: ${JSON.stringify(arrival)}`,
      );
      assert.ok(arrival.first.railButtons > arrival.railButtonsBefore, JSON.stringify(arrival));
    }
    assert.ok(seen.shown <= seen.plugins, `the plugins started at ${seen.plugins} ms, the document showed at ${seen.shown} ms`);
    // A plugin's command and a command of a module loaded after the plugins are both registered.
    const wanted = ['kova.calendar.openToday', 'kova.discover.refresh'];
    await pollUntil(
      async () => {
        // The reply reads "executed kova.core.listCommands → [...]", the listing as JSON.
        const reply = await started.execute('kova.core.listCommands');
        return wanted.every((id) => reply.includes(JSON.stringify(id))) || null;
      },
      { timeoutMs: 30_000, what: `the commands ${wanted.join(', ')}` },
    );
  } finally {
    await started.close();
  }
});

test('the frame renders while the window takes its stored size; the window is shown at that size', async () => {
  const dirs = makeScratchDirs('kova-e2e-startup-size-');
  const data = join(dirs.dataHome, APP_IDENTIFIER);
  mkdirSync(data, { recursive: true });
  writeReturningStore(data, { windowSize: { value: { width: 1111, height: 777 } } });
  const started = await launchApp({ dirs });
  try {
    const seen = await pollUntil(
      () =>
        started.run(async () => {
          const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
          const marks = { rendered: at('kova:boot-rendered'), placed: at('kova:window-placed'), shown: at('kova:reveal-shown') };
          if (Object.values(marks).includes(null)) return null;
          return { ...marks, width: window.innerWidth, height: window.innerHeight };
        }),
      { timeoutMs: 30_000, what: 'the boot marks' },
    );
    assert.ok(seen.placed <= seen.shown, `placed at ${seen.placed} ms, shown at ${seen.shown} ms`);
    assert.deepEqual({ width: seen.width, height: seen.height }, { width: 1111, height: 777 });
  } finally {
    await started.close();
  }
});

test('a launch document with formulas and code shows them typeset and highlighted', async () => {
  const dirs = returningUserDirs('kova-e2e-startup-math-');
  const file = join(dirs.home, 'Formulas.md');
  writeFileSync(file, '# Formulas\n\nEuler: $e^{i\\pi} + 1 = 0$.\n\n```js\nconst answer = 42; // the answer\n```\n');
  const started = await launchApp({ dirs, args: [file] });
  try {
    const seen = await pollUntil(
      () =>
        started.run(async () => {
          const body = document.querySelector('.markdown-body');
          if (!body?.textContent?.includes('Euler')) return null;
          return {
            katex: body.querySelectorAll('.katex').length,
            keyword: body.querySelector('code.hljs .hljs-keyword')?.textContent ?? null,
            rawDollar: body.textContent.includes('$e^'),
          };
        }),
      { timeoutMs: 30_000, what: 'the launch document' },
    );
    assert.deepEqual(seen, { katex: 1, keyword: 'const', rawDollar: false });
  } finally {
    await started.close();
  }
});
