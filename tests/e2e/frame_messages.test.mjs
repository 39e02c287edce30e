// Window messages are obeyed only from the frame that is meant to send them: a page in any
// other frame of the window posts the star map's and the cloud maps' messages (open a file,
// the star menu with Delete, an author tab, the galaxy switch) and nothing happens, while the
// star map's own frame still opens its documents.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

let app;
before(async () => {
  app = await launchApp();
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
});

const tabNames = () => app.run(async () => [...document.querySelectorAll('[role="tab"]')].map((t) => t.textContent));

test('a foreign frame’s messages do nothing; the star map’s own frame opens its document', async () => {
  const secret = join(app.dirs.home, 'private', 'diary.md');
  mkdirSync(join(app.dirs.home, 'private'), { recursive: true });
  writeFileSync(secret, '# Diary\n\nnot for the window\n');
  await app.execute('kova.zeph.open3d');
  await pollUntil(() => app.run(async () => Boolean(document.querySelector('iframe.kova-web-tab'))), {
    what: 'the star map tab',
    timeoutMs: 20_000,
  });
  const mapFile = join(app.dirs.home, '.orrery', 'kova-md-zeph', 'starmap.html');
  const mapBefore = readFileSync(mapFile, 'utf8');

  // A local page in a frame of the window, as a web tab or an embed would hold it.
  // Any HTML file the asset scope serves will do: here one saved beside the cloud maps.
  const page = join(app.dirs.home, '.orrery', 'downloads', 'page.html');
  mkdirSync(join(app.dirs.home, '.orrery', 'downloads'), { recursive: true });
  const node = { id: 'x', label: 'diary', kind: 'document', path: secret };
  const posts = [
    { type: 'orrery-node-open', node },
    { type: 'orrery-node-menu', x: 40, y: 40, node },
    {
      type: 'kova-discover-node-open',
      node: {
        id: 'a',
        label: 'a',
        kind: 'folder',
        path: 'kova-author://mallory',
      },
    },
    { type: 'kova-galaxy-switch', to: 'published' },
  ];
  // The page also tries the way round the check: running script in the star map's own frame,
  // which a shared origin would allow, to post from there.
  writeFileSync(
    page,
    `<!DOCTYPE html><html><body><script>
      const posts = ${JSON.stringify(posts)};
      window.__reached = [];
      for (let i = 0; i < parent.frames.length; i++) {
        const other = parent.frames[i];
        if (other === window) continue;
        try {
          other.eval('for (const m of ' + JSON.stringify(posts) + ') parent.postMessage(m, "*")');
          window.__reached.push(i);
        } catch (e) {}
      }
      for (const m of posts) parent.postMessage(m, '*');
      window.__posted = posts.length;
    </script></body></html>`,
  );
  // As a web tab holds a page.
  await app.run(
    async (src) => {
      const frame = document.createElement('iframe');
      frame.id = 'foreign-frame';
      frame.src = src;
      frame.setAttribute('sandbox', 'allow-scripts');
      document.body.append(frame);
    },
    `asset://localhost/${encodeURIComponent(page)}`,
  );
  await pollUntil(() => app.inFrame('#foreign-frame', async () => window.__posted === 4), { what: 'the posted messages' });
  assert.deepEqual(await app.inFrame('#foreign-frame', async () => window.__reached), [], 'no other frame could be scripted');
  // The star map's own frame is still heard: a document star opens in a tab.
  const note = join(app.dirs.home, 'Notes', 'star.md');
  mkdirSync(join(app.dirs.home, 'Notes'), { recursive: true });
  writeFileSync(note, '# Star\n');
  await app.inFrame(
    'iframe.kova-web-tab',
    async (path) => {
      parent.postMessage(
        {
          type: 'orrery-node-open',
          node: { id: 's', label: 'star', kind: 'document', path },
        },
        '*',
      );
    },
    note,
  );
  await pollUntil(async () => (await tabNames()).some((n) => n.includes('star')), { what: 'the star’s document tab' });
  // Messages arrive in order: once the star map's later one has opened its tab, the foreign
  // ones have been handled too.
  const names = await tabNames();
  assert.equal(
    names.some((n) => n.includes('diary')),
    false,
    `no tab shows the outside file (${names})`,
  );
  assert.equal(
    names.some((n) => n.includes('mallory')),
    false,
    `no author tab opened (${names})`,
  );
  assert.equal(await app.run(async () => document.querySelectorAll('.kova-menu-row').length), 0, 'no star menu');
  assert.equal(readFileSync(mapFile, 'utf8'), mapBefore, 'the star map page was not written over');
});
