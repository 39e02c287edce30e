// The small built-in plugins and the narrow layout in the real window: the
// calendar's month in the Explorer and today's daily note from Mod+D, the focus
// timer's dial counting down, and, with the page zoomed under 768 CSS pixels
// (the window itself is never narrower than 800), the narrow layout whose
// pill opens the menu sheet. Screenshots in both themes go to KOVA_E2E_SHOTS
// when that names a folder.

import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { launchApp } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

const dirs = makeScratchDirs('kova-small-plugins-');
const docs = join(dirs.home, 'docs');
mkdirSync(docs);
const readme = join(docs, 'README.md');
copyFileSync('/usr/share/doc/base-files/README', readme);

let app;
after(async () => {
  await app?.close();
  rmSync(dirs.root, { recursive: true, force: true });
});

const until = (check, what) => pollUntil(check, { timeoutMs: 8000, what });

const press = (key, modifiers = {}) =>
  app.run(async (key, modifiers) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
  }, key, modifiers);

const click = (selector) =>
  app.run(async (selector) => {
    const element = document.querySelector(selector);
    if (!element) throw new Error(`nothing matches ${selector}`);
    element.click();
  }, selector);

async function shoot(name) {
  const folder = process.env.KOVA_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  // a frame drawn after the last change, so the picture is not an older one
  await app.run(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await new Promise((resolve) => setTimeout(resolve, 250));
  });
  writeFileSync(join(folder, name), await app.session.screenshot());
}

async function setTheme(theme) {
  const current = await app.run(async () => document.documentElement.dataset.theme);
  if (current !== theme) await press('T', { ctrlKey: true, shiftKey: true });
  await until(async () => (await app.run(async () => document.documentElement.dataset.theme)) === theme, theme);
  // let the views redraw with the new colours, and the theme settle
  await new Promise((resolve) => setTimeout(resolve, 400));
  assert.equal(await app.run(async () => document.documentElement.dataset.theme), theme);
}

function findFile(root, name) {
  for (const entry of readdirSync(root)) {
    const path = join(root, entry);
    if (entry === name) return path;
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

test("the calendar shows the month in the Explorer and Mod+D opens today's daily note", async () => {
  app = await launchApp({ dirs, args: [readme] });
  await app.skipFirstRun();
  const narrow = await app.run(async () => ({
    width: innerWidth,
    pill: Boolean(document.querySelector('[data-testid="mobile-pill"]')),
  }));
  assert.ok(narrow.width >= 768, `a desktop-wide page, got ${narrow.width}`);
  assert.equal(narrow.pill, false, 'no narrow layout in a wide window');

  await app.run(async () => {
    const explorer = document.querySelector('[data-tour="activity-explorer"]');
    if (explorer && explorer.getAttribute('aria-pressed') !== 'true') explorer.click();
  });
  const month = await until(
    () =>
      app.run(async () => {
        const today = document.querySelector('.kova-calendar .kova-calendar-day.is-today');
        if (!today) return null;
        return {
          title: document.querySelector('.kova-calendar-title').textContent,
          todayLabel: today.getAttribute('aria-label'),
          days: document.querySelectorAll('.kova-calendar-day').length,
        };
      }),
    'the month view',
  );
  assert.equal(month.todayLabel, 'Start a new draft');
  assert.match(month.title, /^[A-Z][a-z]+ \d{4}$/);
  assert.ok(month.days >= 28 && month.days <= 31);

  const dayName = await app.run(async () => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}.md`;
  });
  await press('d', { ctrlKey: true });
  await until(
    async () => (await app.run(async () => document.querySelector('.kova-tab.is-main .kova-tab-label')?.textContent)) === dayName,
    "today's daily note in front",
  );
  const note = findFile(dirs.home, dayName);
  assert.ok(note, `${dayName} was written under the home folder`);
  assert.match(note, /Kova Notes\/Daily Notes\//);
  assert.equal(statSync(note).size, 0);

  // the note now counts for today; hover a past day for the card
  await setTheme('light');
  await shoot('calendar-light.png');
  await setTheme('dark');
  await shoot('calendar-dark.png');
});

test('the focus timer counts down in its dial and waits paused after a skip', async () => {
  await setTheme('light');
  await click('[aria-label="Pomodoro — Focus Timer"]');
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-pomodoro'))), 'the dial');
  const idle = await app.run(async () => document.querySelector('.kova-pomodoro-time').textContent);
  assert.equal(idle, '30:00');
  await click('.kova-pomodoro [aria-label="Start"]');
  await until(
    async () => (await app.run(async () => document.querySelector('.kova-pomodoro-time').textContent)) === '29:59',
    'the clock to run',
  );
  await shoot('pomodoro-light.png');
  await setTheme('dark');
  await click('.kova-pomodoro [aria-label="Settings"]');
  await shoot('pomodoro-dark.png');
  await click('.kova-pomodoro [aria-label="Skip"]');
  const skipped = await app.run(async () => ({
    label: document.querySelector('.kova-pomodoro-label').textContent,
    main: document.querySelector('.kova-pomodoro-controls button').getAttribute('aria-label'),
    filled: document.querySelectorAll('.kova-pomodoro-dot[data-filled="true"]').length,
  }));
  assert.deepEqual(skipped, { label: 'SHORT BREAK', main: 'Resume', filled: 1 });
  await app.close();
  app = undefined;
});

test('zoomed under 768 CSS pixels the window shows the narrow layout, and the pill opens the menu sheet', async () => {
  app = await launchApp({ dirs, args: [readme], env: { KOVA_TEST_PAGE_ZOOM: '2' } });
  // the narrowest window, upright like a phone: 400 CSS pixels at this zoom
  const { session } = app;
  await session.driver.request('POST', `/session/${session.id}/window/rect`, { width: 800, height: 1160 });
  await app.skipFirstRun();
  // the second start offers to become the default viewer; this test declines
  await pollUntil(
    () =>
      app.run(async () => {
        const notNow = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Not now');
        notNow?.click();
        return Boolean(notNow);
      }),
    { timeoutMs: 5000, what: 'the default-app offer' },
  ).catch(() => {});
  const layout = await until(
    () =>
      app.run(async () => {
        const pill = document.querySelector('[data-testid="mobile-pill"]');
        if (!pill?.classList.contains('is-shown')) return null;
        return {
          width: innerWidth,
          topbar: getComputedStyle(document.querySelector('.kova-topbar')).display,
          activityBar: getComputedStyle(document.querySelector('.kova-activitybar')).display,
          buttons: [...pill.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')),
          docChrome: [...document.querySelectorAll('[data-testid="doc-chrome"] button')].map((b) =>
            b.getAttribute('aria-label'),
          ),
        };
      }),
    'the narrow layout',
  );
  assert.ok(layout.width < 768, `a narrow page, got ${layout.width}`);
  assert.equal(layout.topbar, 'none');
  assert.equal(layout.activityBar, 'none');
  assert.deepEqual(layout.buttons, ['Home', 'Bookmarks', 'Galaxy', 'Menu', 'Find or create a note']);
  assert.deepEqual(layout.docChrome, ['Edit mode', 'More']);

  // The side bar kept from the wide run stands over the document; a tap beside it puts it away.
  const sidebarOpen = await app.run(async () => Boolean(document.querySelector('.kova-mobile-sidebar-backdrop')));
  if (sidebarOpen) {
    await click('.kova-mobile-sidebar-backdrop');
    await until(() => app.run(async () => !document.querySelector('.kova-sidebar')), 'the side bar to close');
  }
  await until(
    () => app.run(async () => Boolean(document.querySelector('[aria-label="Open files"]'))),
    'the files edge tab',
  );

  await setTheme('light');
  await shoot('mobile-doc-light.png');
  await click('[data-testid="mobile-pill"] [aria-label="Menu"]');
  const sheet = await until(
    () =>
      app.run(async () => {
        const dialog = document.querySelector('[role="dialog"][aria-label="Menu"]');
        return dialog ? dialog.textContent : null;
      }),
    'the menu sheet',
  );
  assert.match(sheet, /Open tabs/);
  assert.match(sheet, /README\.md/);
  assert.match(sheet, /Command palette/);
  assert.match(sheet, /Today's note/);
  await new Promise((resolve) => setTimeout(resolve, 250));
  await shoot('mobile-sheet-light.png');
  await setTheme('dark');
  await shoot('mobile-sheet-dark.png');
  await click('[data-testid="sheet-backdrop"]');
  await until(
    () => app.run(async () => !document.querySelector('[role="dialog"][aria-label="Menu"]')),
    'the sheet to close',
  );
  await shoot('mobile-doc-dark.png');

  // the second pill opens the quick switcher, which finds the open document
  await click('[data-testid="mobile-pill"] [aria-label="Find or create a note"]');
  const rows = await until(
    () =>
      app.run(async () => {
        const input = document.querySelector('.kova-switcher-input');
        if (!input) return null;
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setValue.call(input, 'read');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((resolve) => requestAnimationFrame(resolve));
        return [...document.querySelectorAll('.kova-switcher-row')].map((r) => r.textContent);
      }),
    'the quick switcher',
  );
  assert.deepEqual(rows, ['README.mdopen', 'Create note: read']);
  await shoot('mobile-switcher-dark.png');
  await click('.kova-switcher-close');
  assert.ok(existsSync(readme));
});
