// Only the app's own top frame reaches the back end: a frame showing a local page
// (another origin) finds no command channel.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { assetUrl, launchApp } from './app.mjs';
import { PATIENT_WAIT_MS } from './webdriver.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

test('a local page in a frame cannot call commands', async () => {
  const page = join(app.dirs.home, '.orrery', 'probe.html');
  mkdirSync(join(app.dirs.home, '.orrery'), { recursive: true });
  writeFileSync(page, `<!doctype html><script>
    (async () => {
      let result;
      try {
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kova;
        if (!handler) result = 'no channel';
        else result = 'answered: ' + JSON.stringify(await handler.postMessage({ cmd: 'set_immersive', args: { on: true } }));
      } catch (e) {
        result = 'rejected: ' + e.message;
      }
      let viaPrototype = 'no accessor';
      try {
        for (let o = window.webkit; o; o = Object.getPrototypeOf(o)) {
          const d = Object.getOwnPropertyDescriptor(o, 'messageHandlers');
          if (d && d.get && d.get.call(window.webkit)) viaPrototype = 'accessor found';
        }
      } catch (e) { viaPrototype = 'threw'; }
      parent.postMessage({ probe: result + '; ' + viaPrototype }, '*');
    })();</script>`);
  const outcome = await app.run((url, patience) => new Promise((resolve) => {
    const timer = setTimeout(() => resolve('no report'), patience);
    window.addEventListener('message', (e) => {
      if (e.data && e.data.probe) { clearTimeout(timer); resolve(e.data.probe); }
    });
    const frame = document.createElement('iframe');
    frame.src = url;
    document.body.append(frame);
  }), assetUrl(page), PATIENT_WAIT_MS);
  assert.equal(outcome, 'no channel; no accessor');
});

test('the app frame itself still reaches the back end', async () => {
  const reply = await app.invoke('set_immersive', { on: true });
  assert.deepEqual(reply, { ok: true, value: null });
});

test('replies keep their values: a large listing its key order, texts and small values as they are', async () => {
  const folder = join(app.dirs.home, 'many');
  mkdirSync(folder);
  for (let i = 0; i < 3000; i += 1) writeFileSync(join(folder, `note ${String(i).padStart(4, '0')}.md`), `# ${i}\n`);
  // Texts past ASCII travel as escaped JSON text and arrive as the same strings.
  const wide = '# Café 笔记 📝 "quoted" \\ back\n\u2028line\t\u0000end\n';
  writeFileSync(join(folder, 'Überblick 笔记.md'), wide);
  const summary = await app.run(async (folder) => {
    const post = (cmd, args) => window.webkit.messageHandlers.kova.postMessage({ cmd, args });
    const listing = await post('list_dir', { path: folder });
    const orders = new Set(listing.map((entry) => Object.keys(entry).join(',')));
    const text = await post('read_file', { path: `${folder}/note 0007.md` });
    const exists = await post('path_exists', { path: folder });
    const wideText = await post('read_file', { path: `${folder}/Überblick 笔记.md` });
    const wideName = listing.find((entry) => entry.name.startsWith('Ü'))?.name;
    return { count: listing.length, orders: [...orders], first: listing[0], text, exists, wideText, wideName };
  }, folder);
  assert.equal(summary.wideText, wide);
  assert.equal(summary.wideName, 'Überblick 笔记.md');
  assert.equal(summary.count, 3001);
  assert.deepEqual(summary.orders, ['name,path,is_dir,size,created']);
  assert.equal(summary.first.name.startsWith('note '), true);
  assert.equal(summary.first.is_dir, false);
  assert.equal(summary.text, '# 7\n');
  assert.equal(summary.exists, true);
});
