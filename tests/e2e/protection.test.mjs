// A document is encrypted from the reading view's menu with a password, closed,
// opened again locked, refused with a wrong password and read with the right one;
// the file on disk never holds the text in the clear.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const SECRET = 'The vault code is 4711.';
const PASSWORD = 'correct horse battery';
const shots = process.env.KOVA_SHOTS_DIR;

let dir;
let file;
let app;

before(() => {
  dir = mkdtempSync(join(tmpdir(), 'kova-protect-e2e-'));
  file = join(dir, 'secret notes.md');
  writeFileSync(file, `# Secret notes\n\n${SECRET}\n`);
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function shot(name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `${name}.png`), Buffer.from(await app.session.screenshot(), 'base64'));
}

/** In the page: types into a React-controlled field and reports what is on screen. */
const typeInto = (selector, value) =>
  app.run(async (selector, value) => {
    const field = document.querySelector(selector);
    if (!field) return false;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  }, selector, value);

const clickText = (selector, text) =>
  app.run(async (selector, text) => {
    const target = [...document.querySelectorAll(selector)].find((el) => el.textContent.trim() === text);
    if (!target) return false;
    target.click();
    return true;
  }, selector, text);

/** The password fields that stick out past the right edge of their dialog or panel (none when laid out well). */
const fieldsOutside = (container) =>
  app.run(async (container) => {
    const box = document.querySelector(container).getBoundingClientRect();
    return [...document.querySelectorAll(`${container} input`)]
      .map((field) => field.getBoundingClientRect())
      .filter((field) => field.right > box.right + 0.5 || field.left < box.left - 0.5)
      .map((field) => Math.round(field.right - box.right));
  }, container);

const waitFor = (what, probe, timeoutMs = 20_000) => pollUntil(() => app.run(probe), { timeoutMs, what });

test('protect, close, reopen locked, unlock with the password', async () => {
  app = await launchApp({ args: [file] });
  await waitFor('the document', async () => (document.querySelector('.markdown-body h1') ? true : null));
  await app.skipFirstRun();

  await app.run(async () => {
    const body = document.querySelector('.markdown-body');
    body.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 200 }));
  });
  await waitFor('the menu entry', async () =>
    [...document.querySelectorAll('.kova-menu-row')].some((r) => r.textContent.includes('Encrypt with Password')) || null,
  );
  assert.ok(await clickText('.kova-menu-row', 'Encrypt with Password…'));
  await waitFor('the password dialog', async () => (document.querySelector('.kova-protect-dialog') ? true : null));
  assert.deepEqual(await fieldsOutside('.kova-protect-dialog'), []);
  await shot('encrypt-dialog-light');
  assert.ok(await typeInto('.kova-protect-dialog input[placeholder="Password"]', PASSWORD));
  assert.ok(await typeInto('.kova-protect-dialog input[placeholder="Confirm password"]', 'something else'));
  assert.ok(await clickText('.kova-protect-dialog button', 'OK'));
  await waitFor('the mismatch message', async () =>
    document.querySelector('.kova-protect-error')?.textContent === 'Passwords do not match' || null,
  );
  await typeInto('.kova-protect-dialog input[placeholder="Confirm password"]', PASSWORD);
  assert.ok(await clickText('.kova-protect-dialog button', 'OK'));
  await waitFor('the dialog to close', async () => (document.querySelector('.kova-protect-dialog') ? null : true), 30_000);

  const onDisk = readFileSync(file, 'utf8');
  const lines = onDisk.split('\n');
  assert.equal(lines.pop(), '');
  assert.equal(lines.length, 11);
  assert.equal(lines[1], 'kova-protect: read');
  assert.equal(lines[8], '```kova-encrypted');
  assert.match(lines[9], /^v1\.[A-Za-z0-9+/=]{24}\.[A-Za-z0-9+/=]{16}\.[A-Za-z0-9+/=]+$/);
  assert.ok(!onDisk.includes('4711'));
  // The unlocked tab still shows the text.
  assert.equal(await app.run(async () => document.querySelector('.markdown-body').textContent.includes('4711')), true);
  await app.close();
  app = null;

  app = await launchApp({ args: [file] });
  await app.skipFirstRun();
  await waitFor('the unlock panel', async () =>
    document.querySelector('.kova-unlock-heading')?.textContent === 'This document is encrypted' || null,
  );
  assert.equal(await app.run(async () => document.body.textContent.includes('4711')), false);
  assert.deepEqual(await fieldsOutside('.kova-unlock-panel'), []);
  await shot('unlock-light');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await waitFor('the dark theme', async () => (document.documentElement.getAttribute('data-theme') === 'dark' ? true : null));
  await typeInto('.kova-unlock-panel input', 'not it');
  await clickText('.kova-unlock-panel button', 'Unlock');
  await waitFor('the refusal', async () => document.querySelector('.kova-protect-error')?.textContent === 'wrong password' || null, 30_000);
  await shot('unlock-dark-wrong');
  await typeInto('.kova-unlock-panel input', PASSWORD);
  await clickText('.kova-unlock-panel button', 'Unlock');
  await waitFor('the decrypted document', async () =>
    document.querySelector('.markdown-body')?.textContent.includes('4711') || null, 30_000);
  assert.equal(readFileSync(file, 'utf8'), onDisk);
});
