// The program starts, shows its window and serves its start page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, launchApp } from './app.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

test('the main window is shown with the start page rendered', async () => {
  const page = await app.run(async () => ({
    visibility: document.visibilityState,
    href: location.href,
    origin: location.origin,
    rootChildren: document.getElementById('root')?.childElementCount ?? -1,
  }));
  assert.equal(page.visibility, 'visible');
  assert.equal(page.href, `${APP_ORIGIN}/index.html`);
  assert.equal(page.origin, APP_ORIGIN);
  assert.ok(page.rootChildren > 0, `#root has no rendered children (${page.rootChildren})`);
});

test('an app route such as /settings is answered with the start page', async () => {
  const pages = await app.run(async () => {
    const read = async (path) => {
      const response = await fetch(path);
      return { status: response.status, body: await response.text() };
    };
    return { start: await read('/index.html'), settings: await read('/settings') };
  });
  assert.equal(pages.start.status, 200);
  assert.equal(pages.settings.status, 200);
  assert.ok(pages.start.body.includes('id="root"'), 'the start page has no #root');
  assert.equal(pages.settings.body, pages.start.body);
});
