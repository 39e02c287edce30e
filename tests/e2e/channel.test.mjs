// Only the app's own top frame reaches the back end: a frame showing a local page
// (another origin) finds no command channel.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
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

test('children of a local page (srcdoc, a blank frame it scripts, blob:) find no command channel', async () => {
  const folder = join(app.dirs.home, '.orrery');
  mkdirSync(folder, { recursive: true });
  const target = join(app.dirs.home, 'written-by-a-frame.txt');
  // Each child tries to write a file and tells the app page what it found. Not even the page
  // world's namespace is there to take a handler back from.
  const attempt = (kind) => `(async () => {
      let result;
      try {
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kova;
        if (!handler) result = 'no channel';
        else {
          await handler.postMessage({ cmd: 'write_file', args: { path: ${JSON.stringify(target)}, content: '${kind}' } });
          result = 'answered';
        }
      } catch (e) {
        result = 'rejected: ' + e.message;
      }
      top.postMessage({ probe: '${kind}: ' + result + ', namespace ' + typeof window.webkit }, '*');
    })();`;
  const child = (kind) => `<!doctype html><script>${attempt(kind)}</` + `script>`;
  // A text for inside the page's own script, which must not hold its end tag.
  const literal = (text) => JSON.stringify(text).replaceAll('</', '<\\/');
  const page = join(folder, 'children.html');
  writeFileSync(page, `<!doctype html><body><script>
    const srcdoc = document.createElement('iframe');
    srcdoc.srcdoc = ${literal(child('srcdoc'))};
    document.body.append(srcdoc);
    const blank = document.createElement('iframe');
    document.body.append(blank);
    blank.contentWindow.eval(${literal(attempt('blank'))});
    // The navigation rules keep a blob: child from loading; should one load, it finds nothing either.
    const blob = document.createElement('iframe');
    blob.src = URL.createObjectURL(new Blob([${literal(child('blob'))}], { type: 'text/html' }));
    document.body.append(blob);
  </script></body>`);
  // The page sits in a frame sandboxed as a web tab's.
  const outcomes = await app.run((url) => new Promise((resolve) => {
    const seen = new Set();
    const timer = setTimeout(() => resolve([...seen].sort()), 5000);
    window.addEventListener('message', (e) => {
      if (!e.data || !e.data.probe) return;
      seen.add(e.data.probe);
      if (seen.size === 3) { clearTimeout(timer); resolve([...seen].sort()); }
    });
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts allow-same-origin';
    frame.src = url;
    document.body.append(frame);
  }), assetUrl(page));
  assert.equal(existsSync(target), false, 'no frame wrote the file');
  assert.deepEqual(
    outcomes.filter((o) => !o.startsWith('blob: no channel')),
    ['blank: no channel, namespace undefined', 'srcdoc: no channel, namespace undefined'],
  );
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
