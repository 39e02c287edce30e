// Reading the cloud in the real program, against a local stand-in of the service: a link to a
// published document opens it signed in a tab of its own with its author's byline, "Save"
// turns it into a library document without the author's raw HTML, and opening it again comes
// from the cloud cache with a revalidation.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { startCloudReadService } from './fakes/cloudReadService.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const config = JSON.parse(readFileSync(resolve(here, '../../frontend/config/kova.config.json'), 'utf8'));
const shots = process.env.KOVA_SHOTS_DIR;

let app;
let cloud;
let dir;

before(async () => {
  cloud = await startCloudReadService({
    signingKey: config.plugins.cloud.signingKey,
    docs: {
      hello: {
        title: 'Hello Cloud',
        handle: 'ann',
        etag: '"v1"',
        body: '# Hello from the cloud\n\nA published page.\n\n<div class="raw-box" onclick="alert(1)">boxed</div>\n\nThe end.\n',
      },
    },
    authors: { ann: { links: {}, profile: { handle: 'ann', display_name: 'Ann', docs: [] } } },
  });
  dir = mkdtempSync(join(tmpdir(), 'kova-cloud-read-e2e-'));
  const file = join(dir, 'links.md');
  writeFileSync(file, `# Links\n\nRead [the cloud page](${cloud.base}/p/hello).\n`);
  app = await launchApp({ args: [file], env: { KOVA_CLOUD_URL: cloud.base } });
  await pollUntil(() => app.run(async () => (document.querySelector('.markdown-body h1') ? true : null)), {
    timeoutMs: 15_000,
    what: 'the local document',
  });
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
  await cloud?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const rawReads = () => cloud.requests.filter((r) => r.path === '/api/p/hello/raw');

async function shot(name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `${name}.png`), await app.session.screenshot());
}

async function clickLink() {
  await app.run(async () => {
    [...document.querySelectorAll('.markdown-body a')].find((a) => a.textContent === 'the cloud page').click();
  });
}

const shownDoc = () =>
  pollUntil(
    () =>
      app.run(async () => {
        const h1 = document.querySelector('.markdown-body h1');
        const byline = document.querySelector('.kova-cloud-byline');
        return h1?.textContent === 'Hello from the cloud' && byline?.textContent.includes('@ann')
          ? { byline: byline.textContent, box: Boolean(document.querySelector('.markdown-body .raw-box')) }
          : null;
      }),
    { timeoutMs: 15_000, what: 'the cloud document with its byline' },
  );

function findSaved(root) {
  for (const name of readdirSync(root)) {
    const path = join(root, name);
    if (statSync(path).isDirectory()) {
      const found = findSaved(path);
      if (found) return found;
    } else if (name.endsWith('.md') && readFileSync(path, 'utf8').includes('<!-- saved from ')) return path;
  }
  return null;
}

test('a link to a published document opens it signed, in a read-only tab with its byline', async () => {
  await clickLink();
  const seen = await shownDoc();
  assert.match(seen.byline, /@ann· Kova Cloud/);
  assert.equal(seen.box, false, 'the cloud rendering shows no raw HTML');
  const [read] = rawReads();
  assert.match(read.headers['x-kova-sig'], /^v1\.\d+\.[0-9a-f]{64}$/);
  assert.match(read.headers['user-agent'], /^kova-md\/\S+ \(linux\)$/);
  const tab = await app.run(async () => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent ?? '');
  assert.match(tab, /Hello Cloud/);
  // The header and the Properties name the document by its title, and offer no charting for it.
  await app.run(async () => {
    const toggle = document.querySelector('button[title="Toggle Secondary Side Bar"]');
    if (toggle?.getAttribute('aria-pressed') !== 'true') toggle?.click();
  });
  const sides = await pollUntil(
    () =>
      app.run(async () => {
        const header = document.querySelector('.kova-doc-title')?.textContent;
        const side = [...document.querySelectorAll('div[title="kova-cloud://hello"]')].find(
          (el) => el.textContent === 'Hello Cloud' && !el.closest('[role="tab"]'),
        );
        const bar = side?.closest('.kova-secondary-sidebar');
        return header && side ? { header, properties: side.parentElement.textContent, bar: bar?.textContent ?? '' } : null;
      }),
    { timeoutMs: 10_000, what: 'the title header and the Properties' },
  );
  assert.equal(sides.header, 'Hello Cloud');
  assert.doesNotMatch(sides.properties, /Chart|Not charted/);
  assert.doesNotMatch(sides.bar, /Not charted|Chart “/);
  await shot('cloud-doc-light');
  await app.run(async () => document.documentElement.setAttribute('data-theme', 'dark'));
  await shot('cloud-doc-dark');
  await app.run(async () => document.documentElement.setAttribute('data-theme', 'light'));
});

test('"Save" stores it in the library without the raw HTML, and it opens again from the cache', async () => {
  const box = await pollUntil(
    () =>
      app.run(async () => {
        const button = document.querySelector('.kova-cloud-byline [aria-label="Save to My Zeph"]');
        const r = button?.getBoundingClientRect();
        return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
      }),
    { what: 'the Save button' },
  );
  await app.session.clickAt(box.x, box.y);
  const saved = await pollUntil(() => findSaved(app.dirs.home), { timeoutMs: 15_000, what: 'the saved document' });
  const text = readFileSync(saved, 'utf8');
  assert.ok(text.startsWith('# Hello from the cloud\n\nA published page.\n'), text);
  assert.ok(!text.includes('<div') && !text.includes('onclick'), text);
  assert.ok(text.endsWith(`The end.\n\n<!-- saved from ${cloud.base}/p/hello -->\n`), text);
  await pollUntil(() => app.run(async () => (document.querySelector('.kova-cloud-byline') ? null : true)), {
    what: 'the byline to go with the cloud tab',
  });

  const before = rawReads().length;
  await app.run(async (href) => {
    const a = document.createElement('a');
    a.href = href;
    document.querySelector('.markdown-body').appendChild(a);
    a.click();
  }, `${cloud.base}/p/hello`);
  await shownDoc();
  const revalidation = await pollUntil(() => rawReads().slice(before)[0] ?? null, { what: 'the revalidation' });
  assert.equal(revalidation.headers['if-none-match'], '"v1"');
});

test('Enter in the cloud home search box runs the search', async () => {
  await app.execute('kova.discover.home');
  const box = await pollUntil(
    () =>
      app.run(async () => {
        const input = document.querySelector('.kova-cloud-search input');
        if (!input) return null;
        const r = input.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }),
    { timeoutMs: 15_000, what: 'the cloud home search box' },
  );
  await app.session.clickAt(box.x, box.y);
  await app.session.pressKeys([...'tides', Keys.Enter]);
  const note = await pollUntil(
    () => app.run(async () => [...document.querySelectorAll('.kova-muted')].map((p) => p.textContent).find((t) => t.startsWith('Results for')) ?? null),
    { what: 'the search to run' },
  );
  assert.match(note, /^Results for “tides”/);
});
