#!/usr/bin/env node
// Bundles the star map's drawing library (three.js with 3d-force-graph, from the front end's
// packages) into one classic script that sets window.__ZEPH_VIZ_VENDOR__. The engine embeds
// its bytes in every star-map page; the front end can embed the same file.
//
//   node tools/bundle_starmap_vendor.mjs <out .js>

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [outArg] = process.argv.slice(2);
if (!outArg) {
  console.error('usage: bundle_starmap_vendor.mjs <out.js>');
  process.exit(2);
}
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const frontend = join(repo, 'frontend');
const entry = join(repo, 'zeph-core/src/viz/vendor_entry.js');
const fromFrontend = createRequire(join(frontend, 'package.json'));
const { build } = await import(fromFrontend.resolve('rolldown'));

const result = await build({
  input: entry,
  cwd: frontend,
  platform: 'browser',
  resolve: { modules: [join(frontend, 'node_modules')] },
  transform: { define: { 'process.env.NODE_ENV': '"production"' } },
  write: false,
  output: { format: 'iife', minify: true, comments: false },
});
const chunk = result.output.find((item) => item.type === 'chunk');
let code = chunk.code.endsWith('\n') ? chunk.code : chunk.code + '\n';
// A page carries this inline: nothing in it may end its script element.
code = code.replace(/<\/(script)/gi, '<\\/$1');
const out = resolve(outArg);
mkdirSync(dirname(out), { recursive: true });
let old = null;
try {
  old = readFileSync(out, 'utf8');
} catch {}
if (old !== code) writeFileSync(out, code);
const version = (name) => JSON.parse(readFileSync(join(frontend, 'node_modules', name, 'package.json'), 'utf8')).version;
const three = version('three');
const graph = version('3d-force-graph');
console.log(`bundle_starmap_vendor: three ${three}, 3d-force-graph ${graph}, ${code.length} bytes`);
