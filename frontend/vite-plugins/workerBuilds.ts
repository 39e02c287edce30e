// The rendering workers have no DOM, yet the browser conditions apply to their bundle too: a
// package whose browser build needs a DOM (entities decoded through an element, HTML parsed with
// DOMParser) would fail there. A package that names a build for workers (its "worker" export)
// is taken in that build.

import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

type Exports = string | { [condition: string]: Exports } | undefined;

/** The folder of an installed package, looked up from the importing file as Node does. */
function packageFolder(name: string, importer: string): string | null {
  for (let dir = path.dirname(importer); ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, 'node_modules', name);
    if (existsSync(path.join(candidate, 'package.json'))) return candidate;
    if (path.dirname(dir) === dir) return null;
  }
}

function workerEntry(exports: Exports): string | null {
  if (!exports || typeof exports === 'string') return null;
  const main = '.' in exports ? exports['.'] : exports;
  if (!main || typeof main === 'string') return null;
  return typeof main.worker === 'string' ? main.worker : null;
}

export function workerBuilds(): Plugin {
  return {
    name: 'kova-worker-builds',
    enforce: 'pre',
    resolveId(id, importer) {
      // Only a package's main entry, by its bare name.
      if (!importer || !/^(@[^/]+\/)?[^./@][^/]*$/.test(id)) return null;
      const folder = packageFolder(id, importer);
      if (!folder) return null;
      const entry = workerEntry(JSON.parse(readFileSync(path.join(folder, 'package.json'), 'utf8')).exports);
      return entry ? path.join(folder, entry) : null;
    },
  };
}
