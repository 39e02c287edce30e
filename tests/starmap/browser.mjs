// Headless Chromium with software WebGL for the star-map page, and the sample pages it opens.
// KOVA_STARMAP_SAMPLE names the sample writer (default build/zeph-core/zeph_starmap_sample),
// KOVA_CHROMIUM the browser (default /usr/bin/chromium).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = createRequire(join(repo, 'frontend/package.json'))('playwright-core');

export const samplePath = () =>
  resolve(process.env.KOVA_STARMAP_SAMPLE || join(repo, 'build/zeph-core/zeph_starmap_sample'));

// Writes a sample library of `documents` and its star map; returns the page text.
export function samplePage(documents) {
  const folder = mkdtempSync(join(tmpdir(), 'kova-starmap-'));
  try {
    execFileSync(samplePath(), [String(documents), folder], { stdio: ['ignore', 'pipe', 'inherit'] });
    return readFileSync(join(folder, 'starmap.html'), 'utf8');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const BASE_ARGS = [
  '--headless=new', '--no-sandbox', '--disable-gpu', '--use-gl=angle', '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
];

// A fresh profile each time; `webgl` false takes the 3D interfaces away.
export async function launchBrowser({ webgl = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kova-chromium-'));
  const args = [...BASE_ARGS, ...(webgl ? [] : ['--disable-webgl', '--disable-3d-apis'])];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KOVA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    viewport: { width: 1280, height: 800 },
  });
  // Waits give up only after two minutes: on a loaded machine a page's step can take many seconds.
  context.setDefaultTimeout(120_000);
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Serves fixed texts by path on 127.0.0.1; the page is also reachable as localhost, another origin.
export async function serve(files) {
  const server = createServer((request, response) => {
    const body = files[new URL(request.url, 'http://x').pathname];
    if (body === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    port,
    url: (path, host = '127.0.0.1') => `http://${host}:${port}${path}`,
    close: () => new Promise((done) => server.close(done)),
  };
}
