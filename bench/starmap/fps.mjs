#!/usr/bin/env node
// Frame rate of the star-map page with about 6,000 stars beside 3d-force-graph's own random-tree
// example of the same size, both in headless Chromium with software WebGL on this machine.
//   node bench/starmap/fps.mjs [seconds]
// KOVA_STARMAP_SAMPLE names the sample writer, as for tests/starmap.

import { setTimeout as sleep } from 'node:timers/promises';

import { launchBrowser, samplePage, serve } from '../../tests/starmap/browser.mjs';

const seconds = Number(process.argv[2] || 10);
// 5,764 documents give 6,000 stars with their tags, categories, folders and link targets.
const starPage = samplePage(5764);
const vendor = /<script>([\s\S]*?)<\/script>/.exec(starPage)[1];
const stars = Number(/— (\d+) stars/.exec(starPage)[1]);

// The library's basic example, with N raised to the star count.
const examplePage = `<!DOCTYPE html><html><head><style> body { margin: 0; } </style>
<script>${vendor}</script></head><body><div id="3d-graph"></div><script>
const ForceGraph3D = window.__ZEPH_VIZ_VENDOR__.ForceGraph3D;
const N = ${stars};
const gData = {
  nodes: [...Array(N).keys()].map(i => ({ id: i })),
  links: [...Array(N).keys()].filter(id => id).map(id => ({ source: id, target: Math.round(Math.random() * (id-1)) }))
};
window.graph = new ForceGraph3D(document.getElementById('3d-graph')).graphData(gData);
</script></body></html>`;

const server = await serve({ '/starmap.html': starPage, '/example.html': examplePage });
const browser = await launchBrowser();

async function framesPerSecond(path) {
  const tab = await browser.context.newPage();
  await tab.goto(server.url(path));
  await tab.waitForFunction(() => window.graph && typeof window.graph.graphData === 'function');
  const measure = (ms) =>
    tab.evaluate(
      (span) =>
        new Promise((done) => {
          let frames = 0;
          const start = performance.now();
          (function count(now) {
            frames += 1;
            if (now - start < span) requestAnimationFrame(count);
            else done((frames * 1000) / (now - start));
          })(start);
        }),
      ms,
    );
  const layout = await measure(seconds * 1000);
  await sleep(5000);
  const settled = await measure(seconds * 1000);
  await tab.close();
  return { layout, settled };
}

const page = await framesPerSecond('/starmap.html');
const example = await framesPerSecond('/example.html');
await browser.close();
await server.close();
const f = (x) => x.toFixed(1).padStart(6);
console.log(`stars: ${stars}; ${seconds} s windows; frames per second (first window while the layout runs, second after 5 s more)`);
console.log(`star-map page      ${f(page.layout)} ${f(page.settled)}`);
console.log(`library example    ${f(example.layout)} ${f(example.settled)}`);
