// Kova MD under WebDriver: launching the built program and talking to its page.
// Run the suite under a display:  xvfb-run -a node --test tests/e2e/
// KOVA_MD_BIN names the program (default build/src/kova-md), KOVA_FRONTEND_DIST the
// built front end (default frontend/dist); KOVA_E2E_VERBOSE=1 streams the program's output.

import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { childPids, launchUnderDriver, pollUntil } from './webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');

export const APP_ORIGIN = 'kova-app://localhost';
export const APP_IDENTIFIER = 'ai.kova.md';

/** The store flags of a profile that has seen every first-run step (library dialog, welcome page, tour). */
export const RETURNING_FLAGS = ['welcomeShown', 'tourShown', 'zephOnboarded', 'hasPromptedDefault'];

/** A store.json of a user past the first run (no welcome, tour or library dialog), with `extra` keys. */
export function writeReturningStore(appLocalData, extra = {}) {
  const store = { ...Object.fromEntries(RETURNING_FLAGS.map((k) => [k, { value: true }])), ...extra };
  writeFileSync(join(appLocalData, 'store.json'), JSON.stringify(store), { mode: 0o600 });
}

export const programPath = () => resolve(process.env.KOVA_MD_BIN || join(repo, 'build/src/kova-md'));
export const frontendDist = () => resolve(process.env.KOVA_FRONTEND_DIST || join(here, '../../frontend/dist'));

// Every page script gets this long: a limit for a script that never ends, far beyond what one
// takes on a loaded machine.
const SCRIPT_TIMEOUT_MS = 120_000;

/**
 * Starts kova-md (with `env` added to the environment) and waits until its window is shown. Returns an object with
 * run(), invoke(), dirs (home, dataHome, ...), appLocalData and close().
 */
export async function launchApp({ dirs, args, env } = {}) {
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
    throw new Error('no display: run the suite under xvfb-run -a');
  }
  const binary = programPath();
  if (!existsSync(binary)) throw new Error(`${binary} does not exist; build the program or set KOVA_MD_BIN`);
  const launched = await launchUnderDriver({ binary, dirs, args, env });
  const app = new App(launched);
  try {
    await launched.session.setScriptTimeout(SCRIPT_TIMEOUT_MS);
    await app.waitVisible();
  } catch (err) {
    await app.close();
    throw err;
  }
  return app;
}

class App {
  constructor({ session, driver, dirs, env, close }) {
    this.session = session;
    this.driver = driver;
    this.dirs = dirs;
    this.env = env;
    this.appLocalData = join(dirs.dataHome, APP_IDENTIFIER);
    this.close = close;
  }

  /**
   * Runs `fn` (an async function, sent as source, so it sees only its arguments)
   * in the page and returns what it resolves with; a rejection becomes an Error
   * here with the page's message.
   */
  async run(fn, ...args) {
    const script = `
      const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve()
        .then(() => (${fn.toString()}).apply(null, args))
        .then(
          (value) => done({ ok: true, value: value === undefined ? null : value }),
          (error) => done({ ok: false, message: String(error && error.message !== undefined ? error.message : error) }),
        );`;
    const reply = await this.session.executeAsync(script, args);
    if (!reply?.ok) throw new Error(`page script failed: ${reply?.message}`);
    return reply.value;
  }

  /**
   * `run` inside the first frame of the page that matches the CSS selector, as a script of the
   * frame's own page would run; the session is back on the main page afterwards.
   */
  async inFrame(selector, fn, ...args) {
    const { driver, id } = this.session;
    const element = await driver.request('POST', `/session/${id}/element`, { using: 'css selector', value: selector });
    await driver.request('POST', `/session/${id}/frame`, { id: element });
    try {
      return await this.run(fn, ...args);
    } finally {
      await driver.request('POST', `/session/${id}/frame/parent`, {});
    }
  }

  /**
   * Calls a back-end command from the page. Resolves with
   * { ok: true, value } or { ok: false, message, isError } — a rejection is data here.
   */
  invoke(cmd, args) {
    return this.run(async (cmd, args) => {
      try {
        const value = await window.webkit.messageHandlers.kova.postMessage({ cmd, args });
        return { ok: true, value: value === undefined ? null : value };
      } catch (error) {
        return { ok: false, message: error?.message ?? String(error), isError: error instanceof Error };
      }
    }, cmd, args);
  }

  /** Runs a command line of the page's command registry (`id` and, when given, its arguments as JSON); resolves with its result. */
  execute(id, args) {
    const line = args === undefined ? id : `${id} ${JSON.stringify(args)}`;
    return this.run(async (line) => window.__kovaAgentExecute(line), line);
  }

  /**
   * Answers the first-run library dialog with "Skip for now" once settings have loaded
   * and the dialog shows, for tests of a start that is not about the first run.
   */
  async skipFirstRun() {
    await pollUntil(() => this.run(async () => performance.getEntriesByName('kova:settings-loaded').length > 0), {
      timeoutMs: 10_000,
      what: 'the settings to load',
    });
    await this.run(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const skip = [...document.querySelectorAll('[data-testid="zeph-onboarding"] button')].find(
        (b) => b.textContent === 'Skip for now',
      );
      skip?.click();
    });
    await pollUntil(() => this.run(async () => !document.querySelector('[data-testid="zeph-onboarding"]')), {
      timeoutMs: 5_000,
      what: 'the first-run dialog to close',
    });
    await this.skipTour();
  }

  /** Ends the guided tour that a first run starts shortly after the library dialog, when one is due. */
  async skipTour() {
    const due = await this.run(async () => Boolean(document.documentElement.dataset.tourState));
    if (!due) return;
    await pollUntil(
      () =>
        this.run(async () => {
          const skip = [...document.querySelectorAll('.kova-tour-card button')].find((b) => b.textContent === 'Skip');
          skip?.click();
          return !document.documentElement.dataset.tourState;
        }),
      { timeoutMs: 5_000, what: 'the tour to end' },
    );
  }

  waitVisible() {
    return pollUntil(() => this.run(async () => document.visibilityState === 'visible'), {
      timeoutMs: 10_000,
      what: 'the main window to become visible',
    });
  }
}

const commandLine = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return ''; // the process ended while we looked
  }
};

/** Process ids of the running program: the children of the app's WebDriver process. */
export function programPids(app) {
  return childPids(app.driver.child.pid).filter((pid) => commandLine(pid).startsWith(programPath()));
}

/** Process ids of the program's web processes (the page), found below the program's own. */
export function webProcessPids(app) {
  const found = [];
  const visit = (pid) => {
    if (commandLine(pid).includes('WebKitWebProcess')) found.push(pid);
    childPids(pid).forEach(visit);
  };
  programPids(app).forEach(visit);
  return found;
}

/** Resident memory of the program's web processes (the page), in MB. */
export function webProcessMb(app) {
  let kb = 0;
  for (const pid of webProcessPids(app)) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // the process ended while we looked
    }
  }
  return kb / 1024;
}

/** The page's own asset: URL for a local file. */
export const assetUrl = (absolutePath) => `asset://localhost/${encodeURIComponent(absolutePath)}`;

/** In the page: whether an <img> loads `url` (false on error or after `timeoutMs`, a limit for a load that never ends). */
export function imageLoads(app, url, timeoutMs = 60_000) {
  return app.run((url, timeoutMs) => new Promise((resolve) => {
    const img = new Image();
    const timer = setTimeout(() => resolve({ loaded: false, timedOut: true }), timeoutMs);
    img.onload = () => { clearTimeout(timer); resolve({ loaded: true, width: img.naturalWidth }); };
    img.onerror = () => { clearTimeout(timer); resolve({ loaded: false }); };
    img.src = url;
  }), url, timeoutMs);
}
