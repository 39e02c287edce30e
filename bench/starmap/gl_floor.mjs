// What a WebGL page leaves in a bare web view's process once its frame is gone: the floor under
// the star map's memory after its tab closes. A frame is opened in a bare web view
// (build/bench/starmap/gl_floor_view, CPU painting as kova-md without a GPU, with kova-md's
// web-process extension), closed after 5 s, and the extension asked to give memory back 1 and
// 5.5 s later, as the program does; the process is measured with the frame open and 10 s after
// it closed: PSS and RSS, and the C heap in use (glibc's malloc_info, through gdb).
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/starmap/gl_floor.mjs [ROUNDS]   (default 3)
//
// The frames: "blank" draws nothing; "one pixel" makes a 1x1 WebGL context and clears it;
// "window, lost" draws 3,000 buffers into a window-sized multisampled context and forces the
// context lost when it leaves; "window, drawn at a pixel" cuts that context's canvas to 1x1 and
// clears it once instead, as the star map's page does. KOVA_BUILD_DIR names the build (default build).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { parseMallocInfo } from './mappings.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = resolve(process.env.KOVA_BUILD_DIR || join(repo, 'build'));
const viewer = join(build, 'bench/starmap/gl_floor_view');
const extensions = join(build, 'src/web-process');
const rounds = Number(process.argv[2] ?? 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const FRAME = `<!doctype html><body style="margin:0"><canvas id=c style="width:100vw;height:100vh"></canvas><script>
const mode = decodeURIComponent(location.hash.slice(1));
if (mode !== 'blank') {
  const c = document.getElementById('c');
  const pixel = mode === 'one pixel';
  c.width = pixel ? 1 : innerWidth;
  c.height = pixel ? 1 : innerHeight;
  const gl = c.getContext('webgl2', { antialias: true });
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, '#version 300 es\\nin vec3 p; void main() { gl_Position = vec4(p * 0.001, 1.0); gl_PointSize = 2.0; }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, '#version 300 es\\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0, 0.8, 0.2, 1.0); }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  const buffers = [];
  for (let i = 0; i < (pixel ? 0 : 3000); i++) {
    const b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(1500).map(() => Math.random() * 1000 - 500), gl.STATIC_DRAW);
    buffers.push(b);
  }
  let gone = false;
  (function draw() {
    if (gone) return;
    gl.clearColor(0, 0, 0.1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    for (let i = 0; i < buffers.length; i += 10) {
      gl.bindBuffer(gl.ARRAY_BUFFER, buffers[i]);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 0, 0);
      gl.drawArrays(gl.POINTS, 0, 500);
    }
    requestAnimationFrame(draw);
  })();
  addEventListener('pagehide', () => {
    gone = true;
    if (mode === 'window, lost') {
      c.width = 1;
      c.height = 1;
      gl.getExtension('WEBGL_lose_context').loseContext();
    } else if (mode === 'window, drawn at a pixel') {
      c.width = 1;
      c.height = 1;
      gl.clear(gl.COLOR_BUFFER_BIT);
    }
  });
}
</script>`;
const HOST = `<!doctype html><body style="margin:0"><iframe id=f style="border:0;width:100vw;height:100vh"></iframe><script>
const f = document.getElementById('f');
f.src = 'frame.html' + location.hash;
setTimeout(() => { f.src = 'about:blank'; }, 5000);
setTimeout(() => f.remove(), 5500);
</script>`;
const MODES = ['blank', 'one pixel', 'window, lost', 'window, drawn at a pixel'];

const pages = mkdtempSync(join(tmpdir(), 'kova-gl-floor-'));
writeFileSync(join(pages, 'frame.html'), FRAME);
writeFileSync(join(pages, 'host.html'), HOST);

function webProcessOf(pid) {
  for (const tid of readdirSync(`/proc/${pid}/task`))
    for (const child of readFileSync(`/proc/${pid}/task/${tid}/children`, 'utf8').split(' ').filter(Boolean))
      if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess')) return Number(child);
  return null;
}

function measure(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
  const file = join(pages, `malloc-${pid}.xml`);
  execFileSync(
    'gdb',
    ['-p', String(pid), '-batch', '-nx', '-ex', `set $f = (void*)fopen("${file}", "w")`,
      '-ex', 'call (int)malloc_info(0, $f)', '-ex', 'call (int)fclose($f)'],
    { stdio: 'ignore', timeout: 30_000 },
  );
  const { arenas, mapped } = parseMallocInfo(readFileSync(file, 'utf8'));
  return { pss: kb('Pss') / 1024, rss: kb('Rss') / 1024, heap: (arenas.reduce((s, a) => s + a.used, 0) + mapped) / 1024 };
}

const rows = new Map(MODES.map((m) => [m, []]));
try {
  for (let round = 0; round < rounds; round++) {
    for (const mode of MODES) {
      const uri = `${pathToFileURL(join(pages, 'host.html'))}#${encodeURIComponent(mode)}`;
      const child = spawn(viewer, [extensions, uri, '6000', '10500'], { stdio: 'ignore' });
      try {
        await sleep(4500);
        const pid = webProcessOf(child.pid);
        if (!pid) throw new Error('no web process');
        const open = measure(pid);
        await sleep(10500);
        rows.get(mode).push({ open, closed: measure(pid) });
      } finally {
        child.kill();
      }
    }
  }
} finally {
  rmSync(pages, { recursive: true, force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const told = (runs, at, key) => {
  const xs = runs.map((r) => r[at][key]);
  return `${median(xs).toFixed(1)} (${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)})`;
};
console.log(`${rounds} rounds, MB, median (range): open | 10 s after the frame closed`);
for (const [mode, runs] of rows)
  console.log(
    `${mode}: PSS ${told(runs, 'open', 'pss')} | ${told(runs, 'closed', 'pss')}; RSS ${told(runs, 'open', 'rss')} | ` +
      `${told(runs, 'closed', 'rss')}; C heap in use ${told(runs, 'open', 'heap')} | ${told(runs, 'closed', 'heap')}`,
  );
