// The written star-map page in a real browser: it draws, talks to the frame that hosts it,
// and explains itself when there is no WebGL.
//   node --test tests/starmap/

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchBrowser, samplePage, serve } from './browser.mjs';

const HOST_PAGE = `<!DOCTYPE html><html><body style="margin:0">
<iframe id="sky" style="border:0;width:1200px;height:760px"></iframe>
<script>
window.messages = [];
window.addEventListener('message', (event) => window.messages.push({ origin: event.origin, data: event.data }));
document.getElementById('sky').src = location.search.slice(1);
</script></body></html>`;

let page;
let server;
before(async () => {
  page = samplePage(40);
  server = await serve({ '/starmap.html': page, '/host.html': HOST_PAGE });
});
after(() => server.close());

// Waits for the layout to place every star, then pins them so that they hold still.
async function settledSky(frame) {
  await frame.waitForFunction(() => window.graph && window.graph.graphData().nodes.every((n) => n.x !== undefined));
  await sleep(1500);
  await frame.evaluate(() => {
    for (const n of window.graph.graphData().nodes) {
      n.fx = n.x;
      n.fy = n.y;
      n.fz = n.z;
    }
  });
  await sleep(500);
}

// The screen point of the biggest visible document star, in the frame's own coordinates.
const documentStar = (frame) =>
  frame.evaluate(() => {
    const g = window.graph;
    const docs = g.graphData().nodes.filter((n) => n.kind === 'document').sort((a, b) => b.size - a.size);
    const n = docs[0];
    const p = g.graph2ScreenCoords(n.x, n.y, n.z);
    return { id: n.id, label: n.label, path: n.props.path, x: p.x, y: p.y };
  });

describe('star-map page with software WebGL', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  test('draws the sky without script errors', async () => {
    const tab = await browser.context.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    await tab.goto(server.url('/starmap.html'));
    await settledSky(tab);
    const drawn = await tab.evaluate(() => ({
      triangles: window.graph.renderer().info.render.triangles,
      stars: window.graph.graphData().nodes.length,
      deep: document.body.classList.contains('deep'),
      title: document.title,
      legendOff: [...document.querySelectorAll('.legend-item.off')].map((el) => el.dataset.kind),
      folderLabels: document.querySelectorAll('.folder-label').length,
    }));
    assert.deepEqual(errors, []);
    assert.ok(drawn.triangles > 0, 'the renderer drew triangles');
    assert.ok(drawn.deep);
    assert.match(drawn.title, new RegExp(`^My Galaxy — ${drawn.stars} stars, \\d+ links$`));
    assert.deepEqual(drawn.legendOff, ['unresolved']);
    assert.ok(drawn.folderLabels > 0);
    await tab.close();
  });

  test('a double click and a right-click on a star reach the host frame, also when the page is busy between the clicks', async () => {
    const tab = await browser.context.newPage();
    // The host and the page on different origins: messages go to the host's origin only.
    const pageUrl = server.url('/starmap.html', 'localhost');
    await tab.goto(`${server.url('/host.html')}?${pageUrl}`);
    const frame = await (await tab.waitForSelector('#sky')).contentFrame();
    await frame.waitForLoadState();
    await settledSky(frame);
    const star = await documentStar(frame);
    await tab.mouse.move(star.x, star.y);
    await sleep(300);
    // A long task runs between the handling of the two clicks, as a slow frame does. Clicks are
    // handled on the next frame, so it goes first on the frame after the second click.
    await frame.evaluate(() => {
      let clicks = 0;
      const busy = () => {
        const until = performance.now() + 700;
        while (performance.now() < until);
      };
      window.addEventListener(
        'pointerup',
        () => {
          clicks += 1;
          if (clicks === 2) requestAnimationFrame(busy);
        },
        true,
      );
    });
    await tab.mouse.dblclick(star.x, star.y);
    await sleep(1000);
    await tab.mouse.click(star.x, star.y, { button: 'right' });
    await tab.waitForFunction(() => window.messages.length >= 2);
    const messages = await tab.evaluate(() => window.messages);
    const node = { id: star.id, label: star.label, kind: 'document', path: star.path };
    assert.equal(messages.length, 2);
    assert.equal(messages[0].origin, new URL(pageUrl).origin);
    assert.deepEqual(messages[0].data, { type: 'orrery-node-open', node });
    assert.equal(messages[1].data.type, 'orrery-node-menu');
    assert.deepEqual(messages[1].data.node, node);
    assert.ok(Math.abs(messages[1].data.x - star.x) < 2 && Math.abs(messages[1].data.y - star.y) < 2);
    // The first click selected the star; the second one only opened it.
    assert.equal(await frame.evaluate(() => document.getElementById('node-props').style.display), 'block');
    await tab.close();
  });

  test('outside a frame a click selects and a second one deselects', async () => {
    const tab = await browser.context.newPage();
    await tab.goto(server.url('/starmap.html'));
    await settledSky(tab);
    const star = await documentStar(tab);
    await tab.mouse.move(star.x, star.y);
    await sleep(300);
    // Clicks are handled on the next frame, which can be slow with software WebGL.
    const card = (display) =>
      tab.waitForFunction((shown) => document.getElementById('node-props').style.display === shown, display);
    await tab.mouse.click(star.x, star.y);
    await card('block');
    await tab.mouse.click(star.x, star.y);
    await card('none');
    await tab.close();
  });

  // What each frame draws the cores with: per set of instances its opacity and how many it holds.
  const coreSets = (tab) =>
    tab.evaluate(() => {
      const sets = [];
      window.graph.scene().traverse((o) => {
        if (o.isInstancedMesh) sets.push({ opacity: o.material.opacity, count: o.count });
      });
      return sets;
    });
  const drawnAt = (sets, opacity) => sets.filter((s) => s.opacity === opacity).reduce((sum, s) => sum + s.count, 0);

  test('however many stars, they share a few materials and draw calls', async () => {
    const tab = await browser.context.newPage();
    await tab.goto(server.url('/starmap.html'));
    await settledSky(tab);
    const seen = await tab.evaluate(() => {
      const materials = new Set();
      window.graph.scene().traverse((o) => {
        if (o.material) materials.add(o.material);
      });
      const nodes = window.graph.graphData().nodes;
      return {
        stars: nodes.length,
        materials: materials.size,
        calls: window.graph.renderer().info.render.calls,
        objectsPerStar: Math.max(...nodes.filter((n) => n.__threeObj).map((n) => n.__threeObj.children.length + 1)),
      };
    });
    assert.ok(seen.stars >= 40, `${seen.stars} stars`);
    assert.ok(seen.materials < 20, `${seen.materials} materials`);
    assert.ok(seen.calls < 25, `${seen.calls} draw calls`);
    assert.equal(seen.objectsPerStar, 1);
    // With the whole sky in view every shown star has its core drawn, at full opacity unless it
    // is a tag. (A press takes the camera from the page's own framing.)
    const shown = await tab.evaluate(async () => {
      window.dispatchEvent(new PointerEvent('pointerdown'));
      window.dispatchEvent(new PointerEvent('pointerup'));
      window.graph.cameraPosition({ x: 0, y: 0, z: 40000 }, { x: 0, y: 0, z: 0 });
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return window.graph.graphData().nodes.filter((n) => n.__threeObj && n.kind !== 'tag').length;
    });
    assert.equal(drawnAt(await coreSets(tab), 1), shown);
    await tab.close();
  });

  test('a search dims the stars it misses and keeps the ones it finds', async () => {
    const tab = await browser.context.newPage();
    await tab.goto(server.url('/starmap.html'));
    await settledSky(tab);
    const star = await documentStar(tab);
    await tab.fill('#search', star.id);
    await tab.waitForFunction(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const sets = await coreSets(tab);
    assert.equal(drawnAt(sets, 1), 1);
    assert.ok(drawnAt(sets, 0.12) > 30, `${drawnAt(sets, 0.12)} dimmed`);
    await tab.fill('#search', '');
    await tab.waitForFunction(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(drawnAt(await coreSets(tab), 0.12), 0);
    await tab.close();
  });

  test('document captions are made when they are first shown', async () => {
    const tab = await browser.context.newPage();
    await tab.goto(server.url('/starmap.html'));
    await settledSky(tab);
    assert.equal(await tab.evaluate(() => document.querySelectorAll('.doc-label').length), 0);
    await tab.click('#doc-label-toggle');
    await tab.waitForFunction(() =>
      [...document.querySelectorAll('.doc-label')].some((el) => el.style.display !== 'none' && el.textContent),
    );
    await tab.click('#doc-label-toggle');
    await tab.waitForFunction(() => [...document.querySelectorAll('.doc-label')].every((el) => el.style.display === 'none'));
    await tab.close();
  });

  test('leaving the page stops the drawing, cuts its drawing buffer to a pixel and gives its GL context back at once', async () => {
    const tab = await browser.context.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    await tab.goto(server.url('/starmap.html'));
    await settledSky(tab);
    const left = await tab.evaluate(async () => {
      const renderer = window.graph.renderer();
      const gl = renderer.getContext();
      window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
      await new Promise((done) => setTimeout(done, 300));
      const canvas = renderer.domElement;
      return { lost: gl.isContextLost(), memory: { ...renderer.info.memory }, canvas: [canvas.width, canvas.height] };
    });
    assert.deepEqual(left, { lost: true, memory: { geometries: 0, textures: 0 }, canvas: [1, 1] });
    assert.deepEqual(errors, []);
    await tab.close();
  });
});

describe('star-map page without WebGL', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser({ webgl: false });
  });
  after(() => browser.close());

  test('shows the card and draws nothing', async () => {
    const tab = await browser.context.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    await tab.goto(server.url('/starmap.html'));
    await tab.waitForSelector('#no-webgl');
    const seen = await tab.evaluate(() => ({
      text: document.getElementById('no-webgl').innerText,
      canvases: document.querySelectorAll('canvas').length,
      graph: typeof (window.graph && window.graph.graphData),
    }));
    assert.match(seen.text, /^3D rendering isn't available\n/);
    assert.match(seen.text, /updating the graphics driver usually brings it back\.$/);
    assert.equal(seen.canvases, 0);
    assert.equal(seen.graph, 'undefined');
    assert.deepEqual(errors, ['[galaxy] WebGL unavailable — preflight card shown']);
    await tab.close();
  });
});
