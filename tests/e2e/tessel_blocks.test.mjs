// Content blocks in the real window: a quiz is answered and scored by clicks,
// a typed table sorts by a header click and totals its rows, a Mermaid
// diagram draws and is drawn again in the dark theme (measured apart from the
// page body), and a graph draws on its canvas, names the node under the
// pointer and zooms with the wheel.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const text = [
  '# Blocks',
  '',
  '```quiz',
  'pass = 50',
  ':::q Which is a prime?',
  '- [ ] 4',
  '- [x] 7',
  '> 7 has no divisors but 1 and itself.',
  '```',
  '',
  '```table',
  'columns = task, effort:number',
  'summary = effort:sum, task:count',
  '| task | effort |',
  '|---|---|',
  '| write | 5 |',
  '| read | 3 |',
  '```',
  '',
  '```mermaid',
  'graph TD',
  '  A[Start] --> B[End]',
  '```',
  '',
  '```graph',
  'size 600x360',
  'node ann x=150 y=120 w=3 label="Ann"',
  'node bob x=400 y=240 label="Bob"',
  'edge ann bob',
  '```',
  '',
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-blocks-e2e-'));
  const file = join(dir, 'blocks.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function click(selector) {
  const { driver, id } = app.session;
  const found = await driver.request('POST', `/session/${id}/element`, {
    using: 'css selector',
    value: selector,
  });
  const element = Object.values(found)[0];
  await driver.request('POST', `/session/${id}/element/${element}/click`, {});
}

test('a quiz answer is graded and scored', async () => {
  await pollUntil(() => app.run(async () => document.querySelectorAll('.markdown-body .qn-quiz-opt').length === 2), {
    timeoutMs: 15_000,
    what: 'the quiz to render',
  });
  await click('.markdown-body .qn-quiz-opt:nth-child(2)');
  const state = await pollUntil(
    () =>
      app.run(async () => {
        const score = document.querySelector('.markdown-body .qn-quiz-score');
        return score.classList.contains('qn-quiz-pass')
          ? {
              score: score.textContent,
              verdict: document.querySelector('.markdown-body .qn-quiz-verdict').textContent,
            }
          : null;
      }),
    { what: 'the score to pass' },
  );
  assert.equal(state.score, 'Answered 1/1 · correct 1 (100%) — ✓ PASS');
  assert.match(state.verdict, /^✓ Correct — 7 has no divisors/);
});

test('a table sorts by its header and totals its rows', async () => {
  const rows = () =>
    app.run(async () => [...document.querySelectorAll('.markdown-body .qn-table tbody tr')].map((r) => r.textContent));
  assert.deepEqual(await rows(), ['write5', 'read3']);
  await click('.markdown-body .qn-table th[data-col="effort"]');
  await pollUntil(async () => (await rows())[0] === 'read3', {
    what: 'the rows to sort',
  });
  const footer = await app.run(async () =>
    [...document.querySelectorAll('.markdown-body .qn-table-summary td')].map((td) => td.textContent),
  );
  assert.deepEqual(footer, ['n=2', 'sum: 8']);
});

test('a Mermaid diagram draws and is drawn again in the dark theme', async () => {
  const diagram = () =>
    app.run(async () => {
      const svg = document.querySelector('.markdown-body .mermaid-diagram')?.shadowRoot?.querySelector('svg');
      if (!svg || !svg.textContent.includes('Start')) return null;
      window.__kovaDiagrams ??= [];
      if (!window.__kovaDiagrams.includes(svg)) window.__kovaDiagrams.push(svg);
      return {
        index: window.__kovaDiagrams.indexOf(svg),
        markup: svg.outerHTML,
      };
    });
  const light = await pollUntil(diagram, {
    timeoutMs: 30_000,
    what: 'the diagram to draw',
  });
  // What enters the page's body itself while the diagram is drawn again: the library measures in
  // a frame of its own, so only its one tooltip element, lent to the frame while it binds, comes back.
  await app.run(async () => {
    window.__kovaBodyAdded = [];
    new MutationObserver((records) => {
      for (const record of records)
        for (const node of record.addedNodes)
          window.__kovaBodyAdded.push(`${node.nodeName}${node.id ? `#${node.id}` : ''}${node.className ? `.${node.className}` : ''}`);
    }).observe(document.body, { childList: true });
  });
  await app.run(async () => {
    window.dispatchEvent(
      new KeyboardEvent('keydown', {
        key: 'T',
        ctrlKey: true,
        shiftKey: true,
        bubbles: true,
        cancelable: true,
      }),
    );
  });
  const dark = await pollUntil(
    async () => {
      const now = await diagram();
      return now && now.index > light.index ? now : null;
    },
    { timeoutMs: 20_000, what: 'the diagram to be drawn again' },
  );
  assert.notEqual(dark.markup, light.markup, 'the dark diagram differs from the light one');
  const added = await app.run(async () => window.__kovaBodyAdded);
  assert.deepEqual(
    added.filter((name) => name !== 'DIV.mermaidTooltip'),
    [],
    'elements put into the page body while the diagram was drawn',
  );
  const stillWorks = await app.run(async () => document.querySelector('.markdown-body .qn-quiz-score').textContent);
  assert.match(stillWorks, /^Answered/, 'the other blocks survive the redraw');
});

test('a graph draws, names the hovered node and zooms with the wheel', async () => {
  // Events go to the stage at world points, scaled to the stage's width.
  const atWorld = (type, x, y, extra) =>
    app.run(
      async (type, x, y, extra) => {
        const stage = document.querySelector('.markdown-body .qn-graph-stage');
        if (!stage || stage.classList.contains('qn-graph-loading')) return false;
        const canvas = stage.querySelector('canvas');
        const rect = canvas.getBoundingClientRect();
        const s = rect.width / 600;
        const init = {
          clientX: rect.left + x * s,
          clientY: rect.top + y * s,
          bubbles: true,
          cancelable: true,
          ...extra,
        };
        if (type === 'wheel') stage.dispatchEvent(new WheelEvent('wheel', init));
        else canvas.dispatchEvent(new PointerEvent(type, init));
        return true;
      },
      type,
      x,
      y,
      extra,
    );
  const stageState = () =>
    app.run(async () => {
      const stage = document.querySelector('.markdown-body .qn-graph-stage');
      const tooltip = stage.querySelector('.qn-graph-tooltip');
      return {
        named: tooltip.hidden ? null : tooltip.textContent,
        reset: !stage.querySelector('.qn-graph-reset').hidden,
        width: stage.querySelector('canvas').width,
      };
    });
  await pollUntil(() => atWorld('pointermove', 150, 120, { pointerId: 1 }), {
    timeoutMs: 15_000,
    what: 'the graph to draw',
  });
  const hovered = await pollUntil(
    async () => {
      await atWorld('pointermove', 150, 120, { pointerId: 1 });
      const state = await stageState();
      return state.named ? state : null;
    },
    { what: 'the tooltip of the hovered node' },
  );
  assert.equal(hovered.named, 'Ann · 3 relationships');
  assert.ok(hovered.width > 0, 'the canvas has a backing store');
  await atWorld('wheel', 300, 180, { deltaY: -200 });
  await pollUntil(async () => (await stageState()).reset, { what: 'the reset button to show once zoomed in' });
});
