// What the editing tests share: scratch folders of a returning user (no welcome, tour or
// first-run questions), real key presses and typing, waits on the page and on files, and the
// caret put at the end of a paragraph, and the fixed-seed generator of the editing soaks.

import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { APP_IDENTIFIER, writeReturningStore } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

/** Scratch folders whose stored settings say the first-run questions were answered. */
export function returningUserDirs(prefix) {
  const dirs = makeScratchDirs(prefix);
  const data = join(dirs.dataHome, APP_IDENTIFIER);
  mkdirSync(data, { recursive: true });
  writeReturningStore(data);
  return dirs;
}

/** The helpers over the running app that `appOf` gives (it may be replaced between tests). */
export function editingHelpers(appOf) {
  const keys = (entries) => appOf().session.pressKeys(entries);
  const type = (text) => appOf().session.typeText(text);
  const waitFor = (what, probe, ...args) => pollUntil(() => appOf().run(probe, ...args), { timeoutMs: 10_000, what });
  const holds = (path) => (existsSync(path) ? readFileSync(path, 'utf8') : null);
  /** Waits until the file at `path` holds exactly `expected`. */
  const fileHolds = (path, expected) =>
    pollUntil(async () => holds(path) === expected || null, {
      timeoutMs: 10_000,
      what: `${path} to hold ${JSON.stringify(expected)} (it holds ${JSON.stringify(holds(path))})`,
    });
  // The text a settled view shows: no commit in flight, blocks in place.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 250));
  /** Focuses the editable paragraph that reads `text`, the caret at its end. */
  const caretAtEnd = (text) =>
    appOf().run(async (text) => {
      const p = [...document.querySelectorAll('.markdown-body p.qn-editable')].find((el) => el.textContent === text);
      p.focus();
      const range = document.createRange();
      range.selectNodeContents(p);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    }, text);
  return { keys, type, waitFor, fileHolds, settle, caretAtEnd };
}

/** A small fixed-seed generator, so a failing soak can be played again. */
export function seeded(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
