// The windows the key benches type into, in either painting mode without a GPU: the program
// opened on the typing note by a returning user, its source editor with the caret in the note's
// middle, and the bare web view of the bench build (KOVA_BUILD_DIR, default build/) showing a
// page. The desktop setting that stops the caret blinking is written for each.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { launchApp, writeReturningStore } from '../../tests/e2e/app.mjs';
import { makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';
import { writeGtkSettings } from './typingPages.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const build = resolve(process.env.KOVA_BUILD_DIR ?? 'build');

/** The environment of each painting mode: every frame through the compositor, or pages painted straight into the window. */
export const PAINTING_MODES = {
  composited: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' },
  direct: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
};

/** The program (KOVA_MD_BIN) in fresh folders named from `prefix`, its reading view drawn on `notePath`. */
export async function launchOnNote({ prefix, notePath, env }) {
  const dirs = makeScratchDirs(prefix);
  writeGtkSettings(dirs.configHome);
  mkdirSync(join(dirs.dataHome, 'ai.kova.md'), { recursive: true });
  writeReturningStore(join(dirs.dataHome, 'ai.kova.md'));
  const app = await launchApp({ dirs, args: [notePath], env });
  try {
    await pollUntil(() => app.run(async () => document.querySelectorAll('.markdown-body p').length > 20 || null), {
      what: 'the note',
    });
  } catch (error) {
    await app.close();
    throw error;
  }
  await sleep(2000);
  return app;
}

/** Switches the open note to the source editor and clicks into its middle line; the point clicked, in screen pixels. */
export async function clickIntoSourceMiddle(app) {
  await app.execute('kova.core.toggleSourceMode');
  await pollUntil(() => app.run(async () => !!document.querySelector('.cm-editor .cm-content') || null), {
    what: 'the source editor',
  });
  await sleep(1000);
  const line = await app.run(async () => {
    const scroller = document.querySelector('.cm-scroller');
    scroller.scrollTop = scroller.scrollHeight / 2;
    await new Promise((r) => setTimeout(r, 300));
    const r = scroller.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 2) };
  });
  await app.session.clickAt(line.x, line.y);
  return line;
}

/**
 * `measure(child)` on the bare web view of the bench build showing `page` in the
 * painting mode `env`, with its settings in `configHome`; the window is closed after.
 */
export async function withBareWindow({ page, env, configHome }, measure) {
  writeGtkSettings(configHome);
  const child = spawn(join(build, 'bench/startup/bare_webview'), [`file://${page}`], {
    env: { ...process.env, ...env, XDG_CONFIG_HOME: configHome },
    detached: true,
    stdio: 'ignore',
  });
  try {
    await sleep(2500);
    return await measure(child);
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await sleep(500);
  }
}
