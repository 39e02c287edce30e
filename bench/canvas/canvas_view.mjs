// Canvas view figures in the real window, under Xvfb: milliseconds from "Edit canvas" to a
// 2,000-node canvas drawn and fitted in the editor, and the frame time while panning a canvas
// of 400 or more nodes (culling on), at the fitted zoom and at 100%.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/canvas/canvas_view.mjs [RUNS] [NODES]
//
// RUNS defaults to 3, NODES to 2000. KOVA_MD_BIN names the program (default build/src/kova-md).

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchApp } from '../../tests/e2e/app.mjs';
import { pollUntil } from '../../tests/e2e/webdriver.mjs';

const runs = Number(process.argv[2] ?? 3);
const count = Number(process.argv[3] ?? 2000);
if (!Number.isInteger(runs) || runs < 1 || !Number.isInteger(count) || count < 400) {
  console.error('usage: node bench/canvas/canvas_view.mjs [RUNS] [NODES >= 400]');
  process.exit(2);
}

function canvasDocument(n) {
  const columns = 50;
  const lines = [];
  for (let i = 0; i < n; i++) {
    lines.push(`node n${i} at ${(i % columns) * 320},${Math.floor(i / columns) * 140} "Node ${i}"`);
  }
  for (let i = 0; i + 1 < n; i += 2) lines.push(`edge n${i} -> n${i + 1}`);
  return `---\nlayout: canvas\n---\n\n\`\`\`canvas\n${lines.join('\n')}\n\`\`\`\n`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];

async function oneRun(index, dir) {
  const file = join(dir, `canvas-${index}.md`);
  writeFileSync(file, canvasDocument(count));
  const app = await launchApp({ args: [file] });
  try {
    // A slow frame rate must show in the figures, not end the run.
    await app.session.setScriptTimeout(180_000);
    await app.skipFirstRun();
    await pollUntil(() => app.run(async () => !!document.querySelector('[title="Edit canvas"]')), {
      timeoutMs: 20_000,
      what: 'the canvas document to open',
    });
    const mount = await app.run(async (count) => {
      const t0 = performance.now();
      const steps = {};
      document.querySelector('[title="Edit canvas"]').click();
      return new Promise((resolve, reject) => {
        const deadline = t0 + 20_000;
        const check = () => {
          if (!steps.tab && document.querySelector('.kova-canvas-tab')) steps.tab = performance.now() - t0;
          const scene = document.querySelector('.kova-canvas-tab .qn-canvas-scene');
          if (!steps.scene && scene) steps.scene = performance.now() - t0;
          const drawn = scene ? scene.querySelectorAll(':scope > .qn-canvas-node').length : 0;
          const fitted = scene && !/^translate\(0,0\) scale\(1\)$/.test(scene.getAttribute('transform') ?? '');
          // The frame that showed the state has been painted by the next frame's callback.
          if (drawn === count && fitted) {
            const total = performance.now() - t0;
            requestAnimationFrame(() => resolve({ total, painted: performance.now() - t0, ...steps }));
          }
          else if (performance.now() > deadline) reject(new Error(`only ${drawn} nodes drawn`));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });
    }, count);

    console.log(
      `run ${index + 1}: mount + fit ${mount.total.toFixed(0)} ms, painted at ${mount.painted.toFixed(0)} ms (editor tab shown at ${mount.tab?.toFixed(0)} ms, scene at ${mount.scene?.toFixed(0)} ms)`,
    );
    if (process.env.KOVA_BENCH_CSS) {
      await app.run(async (css) => {
        const style = document.createElement('style');
        style.textContent = css;
        document.head.append(style);
      }, process.env.KOVA_BENCH_CSS);
    }
    // The page's own frame interval while nothing moves: the floor of every figure below.
    const idle = await app.run(async () => {
      const frames = [];
      let last = null;
      await new Promise((resolve) => {
        const tick = (now) => {
          if (last !== null) frames.push(now - last);
          last = now;
          if (frames.length < 30) requestAnimationFrame(tick);
          else resolve();
        };
        requestAnimationFrame(tick);
      });
      return frames;
    });
    console.log(`  idle frame interval median ${median(idle).toFixed(1)} ms`);
    const pan = (atFullZoom) =>
      app.run(async (atFullZoom) => {
        if (atFullZoom) document.querySelector('.kova-canvas-tab [title="Reset to 100%"]').click();
        const svg = document.querySelector('.kova-canvas-tab .qn-canvas-svg');
        const box = svg.getBoundingClientRect();
        // Empty background: the top-left corner, left of every node after a fit.
        const at = { x: box.left + 4, y: box.top + box.height - 4 };
        const event = (type, x, y) =>
          new PointerEvent(type, {
            clientX: x,
            clientY: y,
            button: 0,
            buttons: 1,
            pointerId: 7,
            pointerType: 'mouse',
            bubbles: true,
          });
        svg.dispatchEvent(event('pointerdown', at.x, at.y));
        const frames = [];
        const handlers = [];
        let last = null;
        let step = 0;
        await new Promise((resolve) => {
          const tick = (now) => {
            if (last !== null) frames.push(now - last);
            last = now;
            step++;
            const before = performance.now();
            svg.dispatchEvent(event('pointermove', at.x - step * 6, at.y - step * 3));
            handlers.push(performance.now() - before);
            if (step < 30) requestAnimationFrame(tick);
            else resolve();
          };
          requestAnimationFrame(tick);
        });
        // The frame after the release draws the scene where the pan left it.
        const released = performance.now();
        svg.dispatchEvent(event('pointerup', at.x - step * 6, at.y - step * 3));
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const release = performance.now() - released;
        const hidden = document.querySelectorAll('.kova-canvas-tab .qn-canvas-node[style*="none"]').length;
        const culls = performance.getEntriesByName('kova:canvas-cull').map((e) => e.duration);
        performance.clearMeasures('kova:canvas-cull');
        return { frames, hidden, handlers, culls, release };
      }, atFullZoom);
    const fitted = await pan(false);
    const full = await pan(true);
    for (const [name, r] of [
      ['fitted', fitted],
      ['100%', full],
    ]) {
      console.log(
        `  ${name}: pointer handler median ${median(r.handlers).toFixed(1)} ms, release to drawn ${r.release.toFixed(0)} ms`,
      );
    }
    return { mount: mount.total, painted: mount.painted, fitted, full };
  } finally {
    await app.close();
  }
}

const dir = mkdtempSync(join(tmpdir(), 'kova-bench-canvas-'));
try {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await oneRun(i, dir));
  const mounts = results.map((r) => r.mount);
  const painted = results.map((r) => r.painted);
  const fittedFrames = results.flatMap((r) => r.fitted.frames);
  const fullFrames = results.flatMap((r) => r.full.frames);
  console.log(`canvas of ${count} nodes, ${runs} runs`);
  console.log(
    `mount + fit: median ${median(mounts).toFixed(0)} ms (runs: ${mounts.map((m) => m.toFixed(0)).join(', ')}), ` +
      `painted: median ${median(painted).toFixed(0)} ms`,
  );
  console.log(
    `pan at fitted zoom: frame median ${median(fittedFrames).toFixed(1)} ms, p95 ${p95(fittedFrames).toFixed(1)} ms, ` +
      `${results[0].fitted.hidden} nodes culled`,
  );
  console.log(
    `pan at 100%: frame median ${median(fullFrames).toFixed(1)} ms, p95 ${p95(fullFrames).toFixed(1)} ms, ` +
      `${results[0].full.hidden} nodes culled`,
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
