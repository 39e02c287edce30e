// What every start does beside the window: the session marker in the log, the
// hand-over of a second launch, and a crash found again at the next start.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp, programPath, programPids } from './app.mjs';
import { PATIENT_WAIT_MS, pollUntil } from './webdriver.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

const logText = (a) => readFileSync(join(a.appLocalData, 'logs', 'kova-md.log'), 'utf8');

function runToExit(args, env, cwd) {
  return new Promise((resolve, reject) => {
    const child = spawn(programPath(), args, { env, cwd, stdio: 'ignore' });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('second launch did not exit')); }, PATIENT_WAIT_MS);
    child.on('exit', (code) => { clearTimeout(timer); resolve(code); });
  });
}

test('each start writes its session marker to the log', () => {
  assert.match(logText(app), /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[quillon_lib\]\[INFO\] kova-md started \(v1\.4\.11, linux\)$/m);
});

test('a second launch hands its Markdown argument, taken from its own folder, to the running window and exits 0', async () => {
  await app.run(async () => {
    window.__handedOver = [];
    window.__kovaBridge.listen('file-association-open', (p) => window.__handedOver.push(p));
  });
  const { KOVA_AUTOMATION, ...env } = app.env;
  // The running copy started elsewhere: a relative name means the file beside the second launch.
  const folder = app.dirs.home;
  const code = await runToExit(['notes.txt', 'Plan A.MD', 'later.md'], env, folder);
  assert.equal(code, 0);
  const got = await pollUntil(async () => {
    const list = await app.run(async () => window.__handedOver);
    return list.length ? list : null;
  }, { timeoutMs: 5000, what: 'file-association-open' });
  assert.deepEqual(got, [join(folder, 'Plan A.MD')]);
});

test('a run ended by SIGSEGV is reported by detect_last_crash at the next start', async () => {
  const first = await launchApp();
  let second;
  try {
    const [pid] = programPids(first);
    assert.ok(pid, 'program process not found');
    process.kill(pid, 'SIGSEGV');
    await pollUntil(async () => logText(first).includes('PANIC at'), { timeoutMs: 5000, what: 'the panic record' });
    assert.match(logText(first), /\]\[panic\]\[ERROR\] PANIC at <unknown location>: fatal signal SIGSEGV/);
    await first.driver.kill();
    second = await launchApp({ dirs: first.dirs });
    const reply = await second.invoke('detect_last_crash', {});
    assert.equal(reply.ok, true, reply.message);
    assert.equal(reply.value.crashed_version, '1.4.11');
    assert.match(reply.value.excerpt, /^crashed session: v1\.4\.11 · started /);
    assert.match(reply.value.excerpt, /fatal signal SIGSEGV/);
  } finally {
    await second?.close();
    await first.close();
  }
});
