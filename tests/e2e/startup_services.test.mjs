// What every start does beside the window: the session marker in the log, the
// hand-over of a second launch (never to another user's listener), and a crash found again at
// the next start.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp, programPath, programPids } from './app.mjs';
import { makeScratchDirs, PATIENT_WAIT_MS, pollUntil } from './webdriver.mjs';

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

// The name of the single-instance socket of a data folder, as the program computes it.
function instanceSocketName(appLocalData) {
  let hash = 1469598103934665603n;
  for (const byte of Buffer.from(appLocalData)) hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 0x100000001b3n);
  return `kova-md-${hash.toString(16).padStart(16, '0')}`;
}

const canBecomeNobody = process.getuid?.() === 0 && spawnSync('runuser', ['-u', 'nobody', '--', 'true']).status === 0;

const needsNobody = { skip: !canBecomeNobody && 'needs root and runuser' };

test('a launch whose socket another user holds opens its own window and tells that user nothing', needsNobody, async () => {
  const dirs = makeScratchDirs();
  // Another user listens on the name first and would take any launch.
  // (Python binds the exact name; Node would pad it to the whole address.)
  const squatter = spawn('runuser', ['-u', 'nobody', '--', 'python3', '-c', `
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind('\\0' + sys.argv[1])
server.listen(1)
server.settimeout(60)  # never outlives the test for long
print('READY', flush=True)
connection, _ = server.accept()
got = b''
while True:
    piece = connection.recv(4096)
    if not piece: break
    got += piece
print('GOT', repr(got), flush=True)
connection.sendall(b'\\x01')`, instanceSocketName(join(dirs.dataHome, 'ai.kova.md'))],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  let heard = '';
  squatter.stdout.on('data', (d) => { heard += d; });
  let own;
  try {
    await pollUntil(async () => heard.includes('READY'), { what: 'the other user\'s listener' });
    own = await launchApp({ dirs, args: ['secret plan.md'] });
    assert.equal(await own.run(async () => document.visibilityState), 'visible');
    // It may have been reached, but was sent nothing.
    assert.doesNotMatch(heard, /GOT b'[^']/);
    assert.doesNotMatch(heard, /secret plan/);
  } finally {
    await own?.close();
    squatter.kill();
  }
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
