// What the page may load, run and reach: the CSP header and its effects, and
// that the web view never leaves the app's origin.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { APP_ORIGIN, assetUrl, frontendDist, launchApp } from './app.mjs';

const BASE_POLICY =
  "default-src 'self'; frame-src 'self' asset: http://asset.localhost; script-src 'self' 'unsafe-eval'; " +
  "style-src 'self' 'unsafe-inline'; img-src 'self' asset: http://asset.localhost data: blob:; " +
  "media-src 'self' asset: http://asset.localhost data: blob:; font-src 'self' data:; " +
  "connect-src 'self' ipc: http://ipc.localhost";

function scriptFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return scriptFiles(path);
    return entry.isFile() && entry.name.endsWith('.js') ? [path] : [];
  });
}

/** The policy the built front end must be served with: one hash per distinct script. */
function expectedPolicy() {
  const hashes = [...new Set(scriptFiles(frontendDist()).map(
    (file) => `'sha256-${createHash('sha256').update(readFileSync(file)).digest('base64')}'`,
  ))].sort();
  assert.ok(hashes.length > 0, `no script files under ${frontendDist()}`);
  return BASE_POLICY.replace("'unsafe-eval'", `'unsafe-eval' ${hashes.join(' ')}`);
}

// A real server outside the app, so a request that got through would be seen
// here (an unreachable address would fail even without the policy).
let outside;
const outsideHits = [];

let app;
before(async () => {
  outside = createServer((request, response) => {
    outsideHits.push(request.url);
    response.writeHead(200, { 'content-type': 'text/html', 'access-control-allow-origin': '*' });
    response.end('<html><body>outside</body></html>');
  });
  await new Promise((resolve) => outside.listen(0, '127.0.0.1', resolve));
  app = await launchApp();
});
after(async () => {
  await app?.close();
  outside?.close();
});

const outsideUrl = (path) => `http://127.0.0.1:${outside.address().port}${path}`;

test('HTML pages carry the policy with the hash of every script of the build', async () => {
  const policies = await app.run(async () => {
    const policyOf = async (path) => (await fetch(path)).headers.get('Content-Security-Policy');
    return { start: await policyOf('/index.html'), settings: await policyOf('/settings') };
  });
  const expected = expectedPolicy();
  assert.equal(policies.start, expected);
  assert.equal(policies.settings, expected);
});

test('an inline script added by the page does not run and reports a violation', async () => {
  const outcome = await app.run(async () => {
    const violations = [];
    const record = (event) => violations.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
    document.addEventListener('securitypolicyviolation', record);
    window.__inlineScriptRan = false;
    const script = document.createElement('script');
    script.textContent = 'window.__inlineScriptRan = true;';
    document.body.appendChild(script);
    // The report is an event of its own; a limit for one that never comes.
    const reported = () => violations.some((v) => v.directive.startsWith('script-src') && v.blocked === 'inline');
    for (let waited = 0; !reported() && waited < 60_000; waited += 50) await new Promise((resolve) => setTimeout(resolve, 50));
    document.removeEventListener('securitypolicyviolation', record);
    script.remove();
    return { ran: window.__inlineScriptRan, violations };
  });
  assert.equal(outcome.ran, false, 'the inline script ran');
  assert.ok(
    outcome.violations.some((v) => v.directive.startsWith('script-src') && v.blocked === 'inline'),
    `no script-src violation for the inline script: ${JSON.stringify(outcome.violations)}`,
  );
});

test('fetch() to an outside address is blocked', async () => {
  const urls = ['https://example.com/', outsideUrl('/fetched')];
  const outcome = await app.run(async (urls) => {
    const violations = [];
    const record = (event) => violations.push(event.effectiveDirective);
    document.addEventListener('securitypolicyviolation', record);
    const results = [];
    for (const url of urls) {
      try {
        const response = await fetch(url);
        results.push({ url, status: response.status });
      } catch (error) {
        results.push({ url, error: String(error) });
      }
    }
    // A report per fetch, each an event of its own; a limit for one that never comes.
    const reported = () => violations.filter((d) => d === 'connect-src').length >= urls.length;
    for (let waited = 0; !reported() && waited < 60_000; waited += 50) await new Promise((resolve) => setTimeout(resolve, 50));
    document.removeEventListener('securitypolicyviolation', record);
    return { results, violations };
  }, urls);
  for (const result of outcome.results) {
    assert.ok(result.error, `fetch(${result.url}) answered with HTTP ${result.status}`);
  }
  assert.deepEqual(outsideHits.filter((url) => url === '/fetched'), [], 'the outside server was reached');
  assert.equal(outcome.violations.filter((d) => d === 'connect-src').length, urls.length,
    `expected a connect-src violation per fetch: ${JSON.stringify(outcome.violations)}`);
});

test('setting location.href to an outside address keeps the app page', async () => {
  await app.run(async (url) => {
    // Leave time to answer before a navigation could tear this context down.
    setTimeout(() => { location.href = url; }, 0);
  }, outsideUrl('/navigated'));
  await sleep(1500);
  // A fresh script: if the view navigated, it runs in the outside page.
  const page = await app.run(async () => ({
    origin: location.origin,
    rootChildren: document.getElementById('root')?.childElementCount ?? -1,
  }));
  assert.equal(page.origin, APP_ORIGIN);
  assert.ok(page.rootChildren > 0, 'the start page is no longer rendered');
});

/** In the page: sets a marker, then sends the main frame to `url` once this script has answered. */
function leaveFor(app, url) {
  return app.run(async (url) => {
    window.__kovaStayMarker = 'still here';
    setTimeout(() => { window.location = url; }, 0);
  }, url);
}

const pageState = (app) => app.run(async () => ({
  href: location.href,
  marker: window.__kovaStayMarker ?? null,
  rootChildren: document.getElementById('root')?.childElementCount ?? -1,
}));

const leavingCases = [
  { name: 'another app page', url: () => `${APP_ORIGIN}/other.html` },
  { name: 'the app page with a query', url: () => `${APP_ORIGIN}/index.html?fresh=1` },
  {
    name: 'a local file through asset:',
    url: (app) => {
      mkdirSync(join(app.dirs.home, '.orrery'), { recursive: true });
      const file = join(app.dirs.home, '.orrery', 'elsewhere.html');
      writeFileSync(file, '<!doctype html><p>elsewhere</p>');
      return assetUrl(file);
    },
  },
];
for (const { name, url } of leavingCases) {
  test(`the loaded page stays when a script sends it to ${name}`, async () => {
    const before = await pageState(app);
    await leaveFor(app, url(app));
    await sleep(1000);
    assert.deepEqual(await pageState(app), { ...before, marker: 'still here' });
  });
}

test('a reload of the app page still loads it afresh', async () => {
  const before = await pageState(app);
  await app.run(async () => {
    window.__kovaStayMarker = 'still here';
    setTimeout(() => location.reload(), 0);
  });
  await sleep(1500);
  const after = await pageState(app);
  assert.equal(after.href, before.href);
  assert.equal(after.marker, null, 'the old page is still there');
  assert.ok(after.rootChildren > 0, 'the app page is not rendered after the reload');
});
