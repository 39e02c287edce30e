// asset: serves local files only inside the .orrery folders, judged after
// symlinks and ".." are resolved.

import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { assetUrl, imageLoads, launchApp } from './app.mjs';

// 1 x 1 pixel
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

function writePng(path) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, PNG);
}

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

// Each case lays out its files under the scratch HOME / APPLOCALDATA and names the path to ask for.
const cases = [
  {
    name: 'an image under $HOME/.orrery loads',
    loads: true,
    arrange: ({ home }) => { writePng(join(home, '.orrery/pic.png')); return join(home, '.orrery/pic.png'); },
  },
  {
    name: 'an image deeper under $HOME/.orrery with spaces and non-ASCII in its name loads',
    loads: true,
    arrange: ({ home }) => {
      const path = join(home, '.orrery/nested folder/bild ü #1.png');
      writePng(path);
      return path;
    },
  },
  {
    name: 'an image under $APPLOCALDATA/.orrery loads',
    loads: true,
    arrange: ({ appLocalData }) => {
      const path = join(appLocalData, '.orrery/local.png');
      writePng(path);
      return path;
    },
  },
  {
    name: 'a symlink inside .orrery pointing inside it loads',
    loads: true,
    arrange: ({ home }) => {
      writePng(join(home, '.orrery/target.png'));
      symlinkSync(join(home, '.orrery/target.png'), join(home, '.orrery/alias.png'));
      return join(home, '.orrery/alias.png');
    },
  },
  {
    name: 'an image directly in $HOME is refused',
    loads: false,
    arrange: ({ home }) => { writePng(join(home, 'outside.png')); return join(home, 'outside.png'); },
  },
  {
    name: 'a symlink inside .orrery pointing out of it is refused',
    loads: false,
    arrange: ({ home }) => {
      writePng(join(home, 'secret.png'));
      mkdirSync(join(home, '.orrery'), { recursive: true });
      symlinkSync(join(home, 'secret.png'), join(home, '.orrery/escape.png'));
      return join(home, '.orrery/escape.png');
    },
  },
  {
    name: 'a path that climbs out of .orrery with ".." is refused',
    loads: false,
    arrange: ({ home }) => {
      writePng(join(home, 'climbed.png'));
      mkdirSync(join(home, '.orrery'), { recursive: true });
      return `${home}/.orrery/../climbed.png`;
    },
  },
  {
    name: 'a sibling folder whose name only starts with .orrery is refused',
    loads: false,
    arrange: ({ home }) => {
      writePng(join(home, '.orrery-other/pic.png'));
      return join(home, '.orrery-other/pic.png');
    },
  },
];

for (const { name, loads, arrange } of cases) {
  test(name, async () => {
    const path = arrange({ home: app.dirs.home, appLocalData: app.appLocalData });
    const result = await imageLoads(app, assetUrl(path));
    if (loads) assert.deepEqual(result, { loaded: true, width: 1 }, `${path} did not load`);
    else assert.deepEqual(result, { loaded: false }, `${path} was served or never answered`);
  });
}
