// Set-up and waits shared by the canvas end-to-end tests.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchApp } from './app.mjs';
import { Keys, PATIENT_WAIT_MS, pollUntil } from './webdriver.mjs';

/**
 * Writes `text` as `fileName` in a new temporary folder and opens it in the program, past the
 * first-run dialog. `close` ends the program and removes the folder.
 */
export async function launchWithDocument(prefix, fileName, text) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  const file = join(dir, fileName);
  writeFileSync(file, text);
  const app = await launchApp({ args: [file] });
  await app.skipFirstRun();
  return {
    app,
    dir,
    file,
    async close() {
      await app.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Saves a screenshot named `name` into KOVA_SHOTS_DIR when that is set. */
export async function saveShot(app, name) {
  const folder = process.env.KOVA_SHOTS_DIR;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), await app.session.screenshot());
}

/**
 * Resolves once the canvas view under `root` has made its first fit and holds still: its scene
 * transform has left the untouched start and is the same two frames and 100 ms later. A fixed
 * pause was too short on a loaded machine, and a pointer pressed before the fit missed its node.
 */
export async function waitForCanvasFit(app, root = '.kova-canvas-tab .qn-canvas-editable', { timeoutMs = PATIENT_WAIT_MS } = {}) {
  const deadline = Date.now() + Math.max(timeoutMs, PATIENT_WAIT_MS);
  for (;;) {
    const state = await app.run(async (selector) => {
      const scene = document.querySelector(`${selector} .qn-canvas-scene`);
      const before = scene?.getAttribute('transform') ?? null;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      await new Promise((resolve) => setTimeout(resolve, 100));
      const after = scene?.isConnected ? scene.getAttribute('transform') : null;
      return { before, after };
    }, root);
    const { before, after } = state;
    if (before && before === after && after !== 'translate(0,0) scale(1)') return after;
    if (Date.now() >= deadline) throw new Error(`timed out waiting for the canvas fit; last transform ${after}`);
  }
}

/**
 * Saves with Ctrl+S until `read` (a look at the saved file) returns a value, and returns it. An edit
 * reaches the document a while after it (the view reports after 400 ms, the editor writes 800 ms
 * later), on a loaded machine later still, so a single save at a fixed time may come too early.
 */
export function saveUntil(app, read, what) {
  return pollUntil(
    async () => {
      await app.session.pressKeys([[Keys.Control, 's']]);
      await new Promise((resolve) => setTimeout(resolve, 300));
      return read();
    },
    { what, intervalMs: 1000 },
  );
}
