// Bundles the front end's document pipeline for Node and gives it a DOM for the HTML sanitizer.
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';
import fs from 'node:fs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const frontend = path.resolve(here, '../../frontend');

/** Imports a package installed in the front end's node_modules (the bench has none of its own). */
export async function frontendImport(name) {
  const dir = path.join(frontend, 'node_modules', name);
  const pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  let entry = pkg.exports?.['.'] ?? pkg.exports ?? pkg.module ?? pkg.main ?? 'index.js';
  while (entry && typeof entry === 'object') entry = entry.import ?? entry.node ?? entry.default ?? entry.require;
  return import(pathToFileURL(path.join(dir, entry)).href);
}

/**
 * Real READMEs and change logs (of the installed system packages, then of the front end's
 * packages), in a fixed order, joined until the text is `limit` characters long.
 */
export function realDocuments(limit) {
  const files = [];
  const folders = [
    ...fs.readdirSync('/usr/share/doc').sort().map((d) => path.join('/usr/share/doc', d)),
    ...fs.readdirSync(path.join(frontend, 'node_modules')).sort().map((d) => path.join(frontend, 'node_modules', d)),
  ];
  for (const full of folders) {
    let names = [];
    try {
      names = fs.readdirSync(full).sort();
    } catch {
      continue;
    }
    for (const name of names) if (/^(README|CHANGELOG|NEWS|HISTORY)[^/]*\.(md|markdown)$/i.test(name)) files.push(path.join(full, name));
  }
  let text = '';
  for (const file of files) {
    if (text.length >= limit) break;
    text += fs.readFileSync(file, 'utf8') + '\n\n';
  }
  return { text, files: files.length };
}

/**
 * Every README of the front end's packages, nested packages and folders too, in path order,
 * joined: a document of a few megabytes as a user might join them.
 */
export function allReadmes() {
  const files = [];
  const walk = (dir) => {
    let entries = [];
    try {
      entries = fs.readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && /^readme\.md$/i.test(entry.name)) files.push(full);
    }
  };
  walk(path.join(frontend, 'node_modules'));
  return { text: files.map((file) => fs.readFileSync(file, 'utf8')).join('\n\n'), files: files.length };
}

/** The find bar's Chinese variant table, empty: the figures don't depend on it. */
export const emptyVariantTable = {
  name: 'empty-cjk-variant-groups',
  resolveId: (id) => (id === 'virtual:cjk-variant-groups' ? '\0cjk' : null),
  load: (id) => (id === '\0cjk' ? 'export default "";' : null),
};

/** The pipeline's module, and with `entries` the named front-end modules too, merged into one. */
export async function loadPipeline({ entries = [] } = {}) {
  const { JSDOM } = await frontendImport('jsdom');
  const { build } = await frontendImport('vite');
  globalThis.window = new JSDOM('<!doctype html><html><body></body></html>').window;
  // Inside the front end, so the bundle finds its packages in node_modules.
  const outDir = fs.mkdtempSync(path.join(frontend, 'node_modules', '.kova-render-bench-'));
  const inputs = { pipeline: path.join(frontend, 'src/render/pipeline/index.ts') };
  entries.forEach((entry, i) => (inputs[`extra${i}`] = path.join(frontend, entry)));
  await build({
    root: frontend,
    configFile: false,
    logLevel: 'error',
    plugins: [emptyVariantTable],
    build: {
      ssr: true,
      outDir,
      emptyOutDir: true,
      rollupOptions: { input: inputs, output: { format: 'es', entryFileNames: '[name].mjs' } },
    },
  });
  let merged = {};
  const modules = {};
  for (const name of Object.keys(inputs)) {
    modules[entries[Number(name.slice(5))] ?? name] = pathToFileURL(path.join(outDir, `${name}.mjs`)).href;
    merged = { ...merged, ...(await import(pathToFileURL(path.join(outDir, `${name}.mjs`)).href)) };
  }
  // The heavy parts load on first use, from the bundle's own folder.
  process.on('exit', () => fs.rmSync(outDir, { recursive: true, force: true }));
  // `modules`: each entry's bundled file, by its path in the front end (for worker threads).
  return { ...merged, JSDOM, modules };
}
