// A small W3C WebDriver client for WebKitWebDriver, in plain Node (global fetch).
// The driver starts the program itself; the program inherits the driver's
// environment, which is how each launch gets its own HOME and XDG folders.
// The client never navigates: it only runs scripts in the page the program shows.

import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const DRIVER_PATH = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';
const LOG_TAIL_CHARS = 8000;

// A wait gives up only after this long, whatever its caller asks: on a loaded machine a step that
// takes milliseconds can take many seconds, and a wait is there to catch a hang, not to time a step.
export const PATIENT_WAIT_MS = 120_000;

/**
 * Calls `check` until it returns a truthy value, which it returns; throws once `timeoutMs` has
 * passed, and never before PATIENT_WAIT_MS.
 */
export async function pollUntil(check, { timeoutMs = PATIENT_WAIT_MS, intervalMs = 100, what = 'condition' } = {}) {
  timeoutMs = Math.max(timeoutMs, PATIENT_WAIT_MS);
  const deadline = Date.now() + timeoutMs;
  let lastError;
  let lastValue;
  for (;;) {
    try {
      lastValue = await check();
      if (lastValue) return lastValue;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() >= deadline) {
      const detail = lastError ? `; last error: ${lastError.message}` : `; last value: ${JSON.stringify(lastValue)}`;
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${detail}`);
    }
    await sleep(intervalMs);
  }
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class WebDriverError extends Error {}

// Drivers still running and scratch folders still present; both are cleaned up
// when this process ends, even on a signal.
const liveDrivers = new Set();
const scratchRoots = new Set();
// How to end the launch last started over each scratch folder, until it has ended.
const launchesByFolder = new Map();
let exitHooksInstalled = false;

function installExitHooks() {
  if (exitHooksInstalled) return;
  exitHooksInstalled = true;
  const killAll = () => {
    for (const driver of liveDrivers) driver.killNow();
    for (const root of scratchRoots) rmSync(root, { recursive: true, force: true });
  };
  process.on('exit', killAll);
  for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15], ['SIGHUP', 1]]) {
    process.once(signal, () => {
      killAll();
      process.exit(128 + number);
    });
  }
}

/** The state letter and start time (in clock ticks since boot) of a process, or null once it is gone. */
function processStat(pid) {
  try {
    // The fields follow the parenthesised name, which may itself hold spaces.
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const rest = fields.slice(fields.lastIndexOf(')') + 2).split(' ');
    return { state: rest[0], start: rest[19] };
  } catch {
    return null;
  }
}

/** Direct children of a process, from /proc. */
export function childPids(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((tid) =>
      readFileSync(`/proc/${pid}/task/${tid}/children`, 'utf8').split(' ').filter(Boolean).map(Number),
    );
  } catch {
    return [];
  }
}

// SIGTERM lets the program end as it would on a log-out; past this it is killed.
const TERM_GRACE_MS = 10_000;
// After SIGKILL a process is gone within moments; this only fails a run whose processes never end.
const KILL_WAIT_MS = 60_000;

/** A running WebKitWebDriver and, once a session exists, the program it started. */
class Driver {
  constructor(child, port) {
    this.child = child;
    this.url = `http://127.0.0.1:${port}`;
    this.exited = false;
    this.log = '';
    const keep = (chunk) => {
      this.log = (this.log + chunk).slice(-LOG_TAIL_CHARS);
      if (process.env.KOVA_E2E_VERBOSE === '1') process.stderr.write(chunk);
    };
    child.stdout.setEncoding('utf8').on('data', keep);
    child.stderr.setEncoding('utf8').on('data', keep);
    this.exitedPromise = new Promise((resolve) => child.on('exit', (code, signal) => {
      this.exited = true;
      this.exitStatus = signal ?? code;
      resolve();
    }));
    // Every process found below the driver (the program, its web and network processes), by id
    // with its start time, so that one which lost its parent is still ended and a reused id never is.
    this.started = new Map();
    // The driver leads its own process group, so the program it starts goes with it.
    liveDrivers.add(this);
    installExitHooks();
  }

  signalGroup(signal) {
    try {
      process.kill(-this.child.pid, signal);
    } catch {
      // already gone
    }
  }

  /** Adds the processes now below the driver and below those found before; returns the ones alive. */
  lookForProcesses() {
    const roots = this.exited ? [] : [this.child.pid];
    const queue = [...roots, ...this.alivePids()];
    while (queue.length) {
      for (const pid of childPids(queue.shift())) {
        if (this.started.has(pid)) continue;
        const stat = processStat(pid);
        if (!stat) continue;
        this.started.set(pid, stat.start);
        queue.push(pid);
      }
    }
    return this.alivePids();
  }

  /** Processes found before that still run (a zombie has ended: only its parent's wait is missing). */
  alivePids() {
    return [...this.started].filter(([pid, start]) => {
      const stat = processStat(pid);
      return stat && stat.start === start && stat.state !== 'Z';
    }).map(([pid]) => pid);
  }

  signalAll(signal) {
    const alive = this.lookForProcesses();
    if (!this.exited || alive.length) this.signalGroup(signal);
    for (const pid of alive) {
      try {
        process.kill(pid, signal);
      } catch {
        // ended meanwhile
      }
    }
  }

  /** At this process's exit, where nothing can be waited for: SIGKILL to every process found. */
  killNow() {
    this.signalAll('SIGKILL');
  }

  /** Live (not zombie) processes the driver started, read from /proc. */
  liveChildPids() {
    return childPids(this.child.pid).filter((pid) => {
      const stat = processStat(pid);
      return stat && stat.state !== 'Z';
    });
  }

  /**
   * Rejects once the program the driver starts is not (or no longer) running,
   * which the driver itself only notices at its own time-out. stop() ends the watch.
   */
  watchProgramExit({ startGraceMs = 60_000 } = {}) {
    let timer;
    const startedAt = Date.now();
    const ended = new Promise((_, reject) => {
      timer = setInterval(() => {
        const why = this.exited ? `WebKitWebDriver exited (${this.exitStatus})`
          : this.liveChildPids().length === 0 && Date.now() - startedAt > startGraceMs
            ? 'the program is not running (it exited or never started)'
            : null;
        if (why) {
          clearInterval(timer);
          reject(new WebDriverError(why));
        }
      }, 100);
    });
    ended.catch(() => {});
    return { ended, stop: () => clearInterval(timer) };
  }

  /** Sends a command; returns the reply's `value` or throws with the driver's own words. */
  async request(method, path, body, { timeoutMs = PATIENT_WAIT_MS } = {}) {
    const where = `${method} ${path}`;
    let response;
    try {
      response = await fetch(this.url + path, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (err) {
      const failure = new WebDriverError(`WebDriver ${where}: no answer from ${this.url} within ${timeoutMs} ms: ${err.message}`);
      failure.timedOut = err.name === 'TimeoutError';
      throw failure;
    }
    const text = await response.text();
    let reply;
    try {
      reply = JSON.parse(text);
    } catch {
      throw new WebDriverError(`WebDriver ${where}: HTTP ${response.status}, not JSON: ${text}`);
    }
    const value = reply?.value;
    if (!response.ok || (value && typeof value === 'object' && 'error' in value)) {
      const why = value?.error ? `${value.error}: ${value.message}` : text;
      throw new WebDriverError(`WebDriver ${where}: HTTP ${response.status}: ${why}`);
    }
    return value;
  }

  async waitReady(timeoutMs) {
    await pollUntil(async () => {
      if (this.exited) {
        throw new WebDriverError(`WebKitWebDriver exited (${this.exitStatus}) before it was ready:\n${this.log}`);
      }
      const status = await this.request('GET', '/status', undefined, { timeoutMs: 1000 });
      return status?.ready === true;
    }, { timeoutMs, intervalMs: 50, what: 'WebKitWebDriver /status ready' }).catch((err) => {
      throw new WebDriverError(`${err.message}\ndriver output:\n${this.log}`);
    });
  }

  /**
   * Ends the driver and everything it started, and waits until each of those processes is gone, so
   * that a next launch over the same folders never meets one of them; safe to call more than once.
   * Throws, naming them, when some are still running a minute after SIGKILL.
   */
  kill() {
    this.killing ??= this.endAll().finally(() => liveDrivers.delete(this));
    return this.killing;
  }

  async endAll() {
    const waitEnded = async (ms) => {
      const deadline = Date.now() + ms;
      for (;;) {
        if (this.exited && this.lookForProcesses().length === 0) return true;
        if (Date.now() >= deadline) return false;
        await sleep(50);
      }
    };
    this.signalAll('SIGTERM');
    if (await waitEnded(TERM_GRACE_MS)) return;
    this.signalAll('SIGKILL');
    if (await waitEnded(KILL_WAIT_MS)) return;
    const left = this.lookForProcesses().map((pid) => `${pid} (${processStat(pid)?.state})`);
    throw new WebDriverError(`processes still running ${KILL_WAIT_MS} ms after SIGKILL: ${left.join(', ') || 'the driver'}`);
  }
}

/** Starts WebKitWebDriver on a free port with `env` and waits until it accepts sessions. */
export async function startDriver({ env, readyTimeoutMs = PATIENT_WAIT_MS } = {}) {
  const port = await freePort();
  const child = spawn(DRIVER_PATH, [`--port=${port}`], {
    env,
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // A launch a failed test never closed must not keep this process waiting after its last test:
  // the driver and its output do not hold it up, and the exit hook ends what still runs.
  child.unref();
  child.stdout.unref();
  child.stderr.unref();
  const driver = new Driver(child, port);
  const spawned = await new Promise((resolve) => {
    child.once('spawn', () => resolve(null));
    child.once('error', (err) => resolve(err));
  });
  if (spawned) throw new WebDriverError(`cannot start ${DRIVER_PATH}: ${spawned.message}`);
  try {
    await driver.waitReady(readyTimeoutMs);
  } catch (err) {
    await driver.kill();
    throw err;
  }
  return driver;
}

/** WebDriver key codes for the keys that are no characters. */
export const Keys = {
  Backspace: '\uE003',
  Tab: '\uE004',
  Enter: '\uE007',
  Shift: '\uE008',
  Control: '\uE009',
  Escape: '\uE00C',
  End: '\uE010',
  Home: '\uE011',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
};

const REPAINT_START = `
  if (window.__kovaRepaint) return;
  const mark = document.createElement('div');
  mark.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
  document.documentElement.append(mark);
  let shade = 0;
  const tick = () => {
    mark.style.background = shade++ % 2 ? 'rgba(0,0,0,0.01)' : 'rgba(0,0,0,0.02)';
    window.__kovaRepaint.frame = requestAnimationFrame(tick);
  };
  window.__kovaRepaint = { mark, frame: 0 };
  tick();`;
const REPAINT_STOP = `
  const repaint = window.__kovaRepaint;
  if (!repaint) return;
  cancelAnimationFrame(repaint.frame);
  repaint.mark.remove();
  delete window.__kovaRepaint;`;

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
    // The driver's own limit for a script until one is set (the standard's default).
    this.scriptTimeoutMs = 30_000;
  }

  /** Opens a session on `driver` that starts `binary` with `args`. */
  static async create(driver, { binary, args = [], timeoutMs = PATIENT_WAIT_MS }) {
    const capabilities = {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      },
    };
    const watch = driver.watchProgramExit();
    let value;
    try {
      value = await Promise.race([driver.request('POST', '/session', capabilities, { timeoutMs }), watch.ended]);
    } catch (err) {
      const hint = err.timedOut
        ? '\n(the program runs but never joined the session: does it allow automation and answer create-web-view?)'
        : '';
      throw new WebDriverError(`new session with ${binary}: ${err.message}${hint}\ndriver and program output:\n${driver.log}`);
    } finally {
      watch.stop();
    }
    if (!value?.sessionId) throw new WebDriverError(`new session reply has no sessionId: ${JSON.stringify(value)}`);
    return new Session(driver, value.sessionId);
  }

  /** Sets the time a single script may take before the driver gives up on it. */
  async setScriptTimeout(ms) {
    await this.driver.request('POST', `/session/${this.id}/timeouts`, { script: ms });
    this.scriptTimeoutMs = ms;
  }

  /**
   * Runs `script` as the body of a function in the page; it finishes by calling
   * its last argument with the result. Returns that result.
   */
  async executeAsync(script, args = []) {
    // The driver answers once the script is done or past its limit; the request waits for either.
    return this.driver.request(
      'POST',
      `/session/${this.id}/execute/async`,
      { script, args },
      { timeoutMs: this.scriptTimeoutMs + PATIENT_WAIT_MS },
    );
  }

  /**
   * Presses keys as the user would, through the window's own input: each entry is one
   * character or a WebDriver key code (see `Keys`); an array entry is a chord held together.
   */
  async pressKeys(entries) {
    const actions = [];
    for (const entry of entries) {
      const chord = Array.isArray(entry) ? entry : [entry];
      for (const key of chord) actions.push({ type: 'keyDown', value: key });
      for (const key of [...chord].reverse()) actions.push({ type: 'keyUp', value: key });
    }
    await this.driver.request('POST', `/session/${this.id}/actions`, {
      actions: [{ type: 'key', id: 'keyboard', actions }],
    });
  }

  /** Plays one sequence of mouse actions (pointerMove, pointerDown, pointerUp, pause) through the window's input. */
  async pointerActions(actions) {
    await this.driver.request('POST', `/session/${this.id}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
  }

  /** Clicks with the mouse at a point of the page's viewport (CSS pixels). */
  async clickAt(x, y) {
    const at = { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) };
    await this.pointerActions([at, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
  }

  /** Types a text character by character. */
  typeText(text) {
    return this.pressKeys([...text]);
  }

  /**
   * The window's current page as PNG bytes. Without compositing the driver waits for the
   * window's next paint, which a still page never makes: a one-pixel mark in the corner
   * changes shade every frame until the picture is taken.
   */
  async screenshot() {
    await this.driver.request('POST', `/session/${this.id}/execute/sync`, { script: REPAINT_START, args: [] });
    try {
      return Buffer.from(await this.driver.request('GET', `/session/${this.id}/screenshot`), 'base64');
    } finally {
      await this.driver.request('POST', `/session/${this.id}/execute/sync`, { script: REPAINT_STOP, args: [] });
    }
  }

  async delete() {
    await this.driver.request('DELETE', `/session/${this.id}`, undefined, { timeoutMs: 5000 });
  }
}

/**
 * Fresh HOME and XDG folders, so a run never sees another's files or sockets. Tests that
 * relaunch over the same folders make them here and pass them to each launch.
 */
export function makeScratchDirs(prefix = 'kova-e2e-') {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    root,
    home: join(root, 'home'),
    dataHome: join(root, 'data'),
    configHome: join(root, 'config'),
    cacheHome: join(root, 'cache'),
  };
  for (const dir of [dirs.home, dirs.dataHome, dirs.configHome, dirs.cacheHome]) mkdirSync(dir);
  scratchRoots.add(root);
  installExitHooks();
  return dirs;
}

/**
 * Starts `binary` under WebDriver with automation on and scratch folders.
 * Returns { session, driver, dirs, env, close }; close() always ends driver and program.
 */
export async function launchUnderDriver({ binary, args = [], env = {}, dirs: reuse }) {
  // A later launch may reuse an earlier one's folders (to see its log); the first owns them.
  const dirs = reuse ?? makeScratchDirs();
  // One still running over these folders (a test failed before it closed it) would be handed this
  // launch's arguments by the single-instance guard: it ends first.
  await launchesByFolder.get(dirs.root)?.();
  const driverEnv = {
    ...process.env,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.dataHome,
    XDG_CONFIG_HOME: dirs.configHome,
    XDG_CACHE_HOME: dirs.cacheHome,
    KOVA_AUTOMATION: '1',
    ...env,
  };
  let driver;
  let session;
  const stop = async () => {
    if (launchesByFolder.get(dirs.root) === stop) launchesByFolder.delete(dirs.root);
    if (session) {
      try {
        await session.delete();
      } catch {
        // the driver is killed below either way
      }
      session = undefined;
    }
    if (driver) await driver.kill();
  };
  const close = async () => {
    await stop();
    if (!reuse) {
      rmSync(dirs.root, { recursive: true, force: true });
      scratchRoots.delete(dirs.root);
    }
  };
  launchesByFolder.set(dirs.root, stop);
  try {
    driver = await startDriver({ env: driverEnv });
    session = await Session.create(driver, { binary, args });
  } catch (err) {
    await close();
    throw err;
  }
  return { session, driver, dirs, env: driverEnv, close };
}
