// An editing soak of the block editor in the real window, with real clicks and key presses, over
// documents nobody here wrote (READMEs and change logs of the front end's dependencies, Debian's
// own Markdown, one CRLF file): a fixed seed picks edits of every kind at random places, and
// after each save the file must equal what it was before the edit with exactly the typed text
// and the new block separators added. Then the shapes that lost or rewrote text, one case each.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { editingHelpers, returningUserDirs, seeded } from './editing.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const { Control, Shift, Enter, End, Backspace, ArrowLeft } = Keys;

const modules = join(import.meta.dirname, '..', '..', 'frontend', 'node_modules');

// Chosen by package name, each held by frontend/package-lock.json (nested ones too), and by the
// Debian packages that scripts/setup.sh installs; `crlf` marks the one whose lines end in CRLF.
const soakDocuments = [
  { from: join(modules, 'mdast-util-from-markdown/node_modules/micromark/readme.md') },
  { from: join(modules, 'topojson-client/node_modules/commander/CHANGELOG.md') },
  { from: join(modules, 'cliui/CHANGELOG.md') },
  { from: join(modules, '@codemirror/lang-markdown/CHANGELOG.md') },
  { from: join(modules, 'kapsule/README.md') },
  { from: join(modules, '@supabase/auth-js/node_modules/tslib/README.md'), crlf: true },
  { from: '/usr/share/doc/shared-mime-info/README.md' },
  { from: '/usr/share/doc/fonts-dejavu-core/README.md' },
  { from: '/usr/share/doc/libbenchmark-dev/benchmark/user_guide.md.gz' },
];
const SEED = Number(process.env.KOVA_SOAK_SEED ?? 72);
const EDITS_PER_DOCUMENT = Number(process.env.KOVA_SOAK_EDITS ?? 8);

let app;
let dirs;

before(async () => {
  dirs = returningUserDirs('kova-soak-e2e-');
  const first = join(dirs.home, 'start.md');
  writeFileSync(first, 'Start.\n');
  app = await launchApp({ dirs, args: [first] });
});
after(async () => {
  await app?.close();
});

const { keys, type, waitFor } = editingHelpers(() => app);

const readText = (path) =>
  (path.endsWith('.gz') ? gunzipSync(readFileSync(path)) : readFileSync(path)).toString('utf8');
const holds = (path) => (existsSync(path) ? readFileSync(path, 'utf8') : null);

/** The first difference of two texts with some context on both sides, for a failure's report. */
function shortDiff(expected, saved) {
  let at = 0;
  while (at < expected.length && at < saved.length && expected[at] === saved[at]) at++;
  let tail = 0;
  while (
    tail < expected.length - at &&
    tail < saved.length - at &&
    expected[expected.length - 1 - tail] === saved[saved.length - 1 - tail]
  ) {
    tail++;
  }
  const from = Math.max(0, at - 50);
  const cut = (text) => JSON.stringify(text.slice(from, Math.min(text.length, text.length - tail + 30)));
  return `at ${at}: expected ${cut(expected)}\n          saved    ${cut(saved)}`;
}

// ----- the page -----

/** In the page: two animation frames, so layout and scrolling have settled. */
const frames = () => app.run(async () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Waits until the document body has not changed for a while: no render or commit in flight. */
const quiet = () =>
  app.run(
    async () =>
      new Promise((resolve) => {
        const body = document.querySelector('.markdown-body');
        let timer;
        const observer = new MutationObserver(() => {
          clearTimeout(timer);
          timer = setTimeout(done, 300);
        });
        const done = () => {
          observer.disconnect();
          resolve(true);
        };
        if (!body) return resolve(true);
        observer.observe(body, { subtree: true, childList: true, characterData: true, attributes: true });
        timer = setTimeout(done, 300);
      }),
  );

/**
 * In the page: every editable block but code with its text nodes in order, each with its offset in
 * the block (zero-width spaces not counted), the inline elements around it and its list item.
 */
function surveyBlocks() {
  const body = document.querySelector('.markdown-body');
  const focused = document.activeElement?.closest?.('[data-editable]');
  const blocks = [];
  for (const el of body.querySelectorAll('[data-editable][data-block-index]')) {
    if (el.getAttribute('data-block-type') === 'code') continue;
    const items = [...el.querySelectorAll('li')];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const nodes = [];
    let start = 0;
    while (walker.nextNode()) {
      const node = walker.currentNode;
      const chain = [];
      for (let up = node.parentElement; up && up !== el; up = up.parentElement) chain.push(up.tagName);
      const a = node.parentElement.closest('a');
      const li = node.parentElement.closest('li');
      nodes.push({
        text: node.data,
        start,
        chain,
        raw: Boolean(node.parentElement.closest('[data-qn-raw]')),
        link:
          a && el.contains(a)
            ? {
                href: a.getAttribute('href') ?? '',
                wiki: a.hasAttribute('data-wikilink'),
                text: a.textContent,
                ref: a.getAttribute('data-qn-ref'),
              }
            : null,
        li: li && el.contains(li) ? items.indexOf(li) : -1,
      });
      start += node.data.replace(/\u200b/g, '').length;
    }
    const own = (li, node) => {
      // The item's own text: not that of a list nested in it.
      for (let up = node.parentElement; up && up !== li; up = up.parentElement) if (up.matches('ul, ol')) return false;
      return true;
    };
    const itemInfo = items.map((li) => {
      const texts = [];
      const w = document.createTreeWalker(li, NodeFilter.SHOW_TEXT);
      while (w.nextNode()) if (own(li, w.currentNode) && w.currentNode.data.trim() !== '') texts.push(w.currentNode);
      const first = li.firstElementChild?.matches('p') ? li.firstElementChild.firstElementChild : li.firstElementChild;
      const all = [];
      const wa = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      while (wa.nextNode()) all.push(wa.currentNode);
      return {
        loose: [...li.children].some((c) => c.tagName === 'P'),
        task: Boolean(first?.matches('input[type="checkbox"]')),
        nested: [...li.children].some((c) => c.matches('ul, ol')),
        list: li.parentElement.tagName,
        firstText: texts.length ? all.indexOf(texts[0]) : -1,
        lastText: texts.length ? all.indexOf(texts[texts.length - 1]) : -1,
      };
    });
    blocks.push({
      index: Number(el.dataset.blockIndex),
      tag: el.tagName,
      focused: el === focused,
      nodes,
      items: itemInfo,
    });
  }
  return blocks;
}

/**
 * In the page: scrolls the character before (`side` "after") or at (`side` "before") `offset` of
 * text node `node` of block `index` into the middle of the view and gives the point that hits its
 * half next to `offset`, or null when something else is drawn there.
 */
async function pointAtCharacter(index, node, offset, side) {
  const el = document.querySelector(`.markdown-body [data-editable][data-block-index="${index}"]`);
  if (!el) return null;
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  let text = null;
  for (let i = 0; walker.nextNode(); i++) if (i === node) text = walker.currentNode;
  if (!text) return null;
  const char = side === 'after' ? offset - 1 : offset;
  const range = document.createRange();
  range.setStart(text, char);
  range.setEnd(text, char + 1);
  const rectOf = () => {
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    return side === 'after' ? rects[rects.length - 1] : rects[0];
  };
  let rect = rectOf();
  if (!rect) return null;
  const scroller = document.querySelector('.kova-doc-scroller');
  const view = scroller.getBoundingClientRect();
  if (rect.top < view.top + 80 || rect.bottom > view.bottom - 80) {
    scroller.scrollTop += rect.top - (view.top + view.height / 2);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    rect = rectOf();
    if (!rect) return null;
  }
  const inset = Math.min(2, rect.width / 3);
  let x = side === 'after' ? rect.right - inset : rect.left + inset;
  const y = (rect.top + rect.bottom) / 2;
  // Past the last character of a line a click lands at its end whatever the glyph's width, as long
  // as it stays on the line's element.
  const line = text.parentElement.closest('li, p, [data-editable]');
  let lastOfLine = null;
  const lineWalker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
  while (lineWalker.nextNode()) {
    const t = lineWalker.currentNode;
    const list = t.parentElement.closest('ul, ol');
    // Text of a list nested in the item is not on its line.
    if (t.data.trim() !== '' && !(list && list !== line && line.contains(list))) lastOfLine = t;
  }
  const atLineEnd = side === 'after' && text === lastOfLine && offset === text.data.length;
  if (atLineEnd) x = Math.min(rect.right + 3, line.getBoundingClientRect().right - 1);
  const hit = document.elementFromPoint(x, y);
  const onText = hit && (hit === text.parentElement || text.parentElement.contains(hit) || hit.contains(text));
  return onText || (atLineEnd && hit && line.contains(hit)) ? { x, y } : null;
}

/** In the page: where the selection is: block index, offsets in it (zero-width spaces not counted), its text. */
function caretNow() {
  const sel = getSelection();
  if (!sel.rangeCount) return null;
  const range = sel.getRangeAt(0);
  const of = (container) => (container.nodeType === 1 ? container : container.parentElement);
  const el = of(range.startContainer)?.closest('[data-editable]');
  if (!el) return { index: null, focus: document.activeElement?.tagName ?? null };
  const measure = (container, offset) => {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    let count = 0;
    const probe = document.createRange();
    while (walker.nextNode()) {
      const t = walker.currentNode;
      if (t === container) return count + t.data.slice(0, offset).replace(/\u200b/g, '').length;
      probe.setStart(container, offset);
      if (probe.comparePoint(t, 0) >= 0) return count;
      count += t.data.replace(/\u200b/g, '').length;
    }
    return count;
  };
  return {
    index: Number(el.dataset.blockIndex),
    start: measure(range.startContainer, range.startOffset),
    end: measure(range.endContainer, range.endOffset),
    text: sel.toString(),
    focused: document.activeElement === el,
  };
}

// ----- the test's own model of an edit -----

/** Where `left` + `right` stands in `source`, once only: the offset between the two, else -1. */
function anchored(source, left, right) {
  if (left.length + right.length < 6) return -1;
  const needle = left + right;
  const at = source.indexOf(needle);
  if (at < 0 || source.indexOf(needle, at + 1) >= 0) return -1;
  return at + left.length;
}

/**
 * Typing into the text of a collapsed (`[label][]`) or shortcut (`[label]`) reference link around
 * `at` also writes the label it had, so the link keeps its definition: that insert, or null.
 */
function referenceLabel(source, ref, at) {
  const start = source.lastIndexOf(ref, at);
  if (start < 0 || at > start + ref.length) return null;
  if (ref.endsWith('][]')) return [start + ref.length - 1, ref.slice(1, -3)];
  if (!ref.includes('][')) return [start + ref.length, `[${ref.slice(1, -1)}]`];
  return null;
}

/** The source offset of `offset` in a text node, found from the node's text around it on one line. */
function sourceOffset(source, node, offset, { reach = 24 } = {}) {
  if (/[\u200b\u00a0]/.test(node.text)) return -1;
  let left = node.text.slice(Math.max(0, offset - reach), offset);
  let right = node.text.slice(offset, offset + reach);
  left = left.slice(left.lastIndexOf('\n') + 1);
  const cut = right.indexOf('\n');
  if (cut >= 0) right = right.slice(0, cut);
  if (node.link && node.chain[0] === 'A' && !node.text.includes('\n')) {
    // A link's text stands between its brackets: they pin it down where the words repeat.
    if (left.length === offset) left = `[${left}`;
    if (right.length === node.text.length - offset) right = `${right}]`;
  }
  return anchored(source, left, right);
}

const lineStart = (source, at) => source.lastIndexOf('\n', at - 1) + 1;
const lineEnd = (source, at) => {
  const n = source.indexOf('\n', at);
  return n < 0 ? source.length : source[n - 1] === '\r' ? n - 1 : n;
};
/** After the line break at `at` (or at the end). */
const nextLineStart = (source, at) => {
  const n = source.indexOf('\n', at);
  return n < 0 ? source.length : n + 1;
};
const endsLine = (source, at) => at === source.length || source.startsWith('\n', at) || source.startsWith('\r\n', at);

const plainChain = (node) => node.chain.every((t) => ['P', 'LI', 'UL', 'OL'].includes(t));
const isBlank = (text) => text.trim() === '';

/**
 * The edit kinds. Each `find` gives the places of its kind in the current blocks and text, each
 * with what to do there and what the text must become; `weight` is how often it is picked.
 */
const editKinds = [
  {
    name: 'type mid-text',
    weight: 3,
    find: (blocks, source) =>
      blocks.flatMap((b) =>
        b.nodes.flatMap((node, n) => {
          if (node.raw || node.link?.wiki || node.text.length < 4) return [];
          // Typing into a bare address changes where it points: left out.
          if (node.link && node.link.href.includes(node.link.text)) return [];
          const offsets = [1, Math.floor(node.text.length / 2), node.text.length - 1];
          return offsets.flatMap((offset) => {
            const at = sourceOffset(source, node, offset);
            if (at < 0 || node.text[offset - 1] === '\n' || node.text[offset] === '\n') return [];
            const label = node.link?.ref ? referenceLabel(source, node.link.ref, at) : null;
            return [{ block: b.index, node: n, offset, aim: node.start + offset, side: 'before', at, label }];
          });
        }),
      ),
    act: async (place, token, random) => {
      const typed = [token, ` ${token}`, `${token} `][Math.floor(random() * 3)];
      await clickPlace(place);
      await type(typed);
      const insert = [[place.at, typed], ...(place.label ? [place.label] : [])];
      return { insert, keys: `click, type ${JSON.stringify(typed)}` };
    },
  },
  {
    name: 'type at a block end',
    weight: 2,
    find: (blocks, source) =>
      // A list's items have a kind of their own below.
      blocks.flatMap((b) => (b.tag === 'UL' || b.tag === 'OL' ? [] : blockEnd(b, source))),
    act: clickKeysType('click at the end', [], (t) => ` ${t}`),
  },
  {
    name: 'type at a list item end',
    weight: 2,
    find: (blocks, source) => listItemEnds(blocks, source),
    act: clickKeysType("click at the item's end", [], (t) => ` ${t}`),
  },
  {
    name: 'type at a block start',
    weight: 1,
    find: (blocks, source) =>
      blocks.flatMap((b) => {
        if (!/^(P|H[1-6])$/.test(b.tag)) return [];
        const node = b.nodes[0];
        if (!node || node.chain.length || /^\s/.test(node.text)) return [];
        const at = sourceOffset(source, node, 0);
        if (at < 0) return [];
        const before = source.slice(lineStart(source, at), at);
        if (!/^(#{1,6} )?$/.test(before)) return [];
        return [{ block: b.index, node: 0, offset: 0, aim: 0, side: 'before', at }];
      }),
    act: clickKeysType('click at the start', [], (t) => `${t} `),
  },
  {
    name: 'Enter mid-paragraph',
    weight: 1,
    find: midParagraphPlaces,
    act: clickKeysType(
      'click',
      [Enter],
      (t) => t,
      (t, eol) => `${eol}${eol}${t}`,
    ),
  },
  {
    name: 'Enter then Backspace mid-paragraph',
    weight: 1,
    find: midParagraphPlaces,
    act: clickKeysType('click', [Enter, Backspace], (t) => t),
  },
  {
    name: 'Enter at a paragraph or heading end',
    weight: 2,
    find: (blocks, source) =>
      blocks.flatMap((b) => {
        if (!/^(P|H[1-6])$/.test(b.tag)) return [];
        const [place] = blockEnd(b, source);
        if (!place) return [];
        const { at } = place;
        let end = at;
        if (b.tag !== 'P') {
          const next = nextLineStart(source, at);
          if (/^#{1,6} /.test(source.slice(lineStart(source, at), at))) end = at;
          else if (next < source.length && /^ {0,3}(=+|-+)[ \t]*$/.test(source.slice(next, lineEnd(source, next)))) {
            end = lineEnd(source, next); // a setext heading ends after its underline
          } else return [];
        }
        const after = source.slice(end);
        // A paragraph's next block after a single line break would be an interruption: left out.
        const attached = !/^(\r?\n)?$/.test(after) && !/^\r?\n[ \t]*\r?\n/.test(after);
        if (attached && b.tag === 'P') return [];
        return [{ ...place, at: end, attached }];
      }),
    act: clickKeysType(
      'click at the end',
      [Enter],
      (t) => t,
      (t, eol, place) => `${eol}${eol}${t}${place.attached ? eol : ''}`,
    ),
  },
  {
    name: 'Enter at a list item end',
    weight: 2,
    find: (blocks, source) =>
      listItemEnds(blocks, source).flatMap((place) => {
        const prefixes = !place.ordered && itemPrefixes(source, place.at, place);
        return prefixes ? [{ ...place, prefixes }] : [];
      }),
    act: enterInItem('at the end'),
  },
  {
    name: 'Enter mid list item',
    weight: 1,
    find: (blocks, source) =>
      blocks.flatMap((b) =>
        b.tag !== 'UL'
          ? []
          : b.nodes.flatMap((node, n) => {
              const item = b.items[node.li];
              if (!item || item.loose || node.raw || !plainChain(node) || node.text.includes('\n')) return [];
              const offset = midWord(node);
              const at = offset < 0 ? -1 : sourceOffset(source, node, offset);
              if (at < 0) return [];
              const nested = node.chain.filter((t) => t === 'LI').length > 1;
              const prefixes = itemPrefixes(source, at, { task: item.task, nested });
              if (!prefixes || node !== b.nodes[item.firstText]) return [];
              return [{ block: b.index, node: n, offset, aim: node.start + offset, side: 'before', at, prefixes }];
            }),
      ),
    act: enterInItem('mid-word'),
  },
  {
    name: 'Enter mid-heading',
    weight: 1,
    find: (blocks, source) =>
      blocks.flatMap((b) => {
        if (!/^H[1-6]$/.test(b.tag) || b.nodes.length !== 1 || b.nodes[0].chain.length) return [];
        const node = b.nodes[0];
        const offset = midWord(node);
        const at = offset < 0 ? -1 : sourceOffset(source, node, offset);
        if (at < 0 || !/^#{1,6} /.test(source.slice(lineStart(source, at), at))) return [];
        // No closing hashes, and a blank line (or the end) after: the second half stands alone.
        const end = lineEnd(source, at);
        if (/#\s*$/.test(source.slice(at, end)) || !/^(\r?\n)?$|^\r?\n[ \t]*\r?\n/.test(source.slice(end))) return [];
        return [{ block: b.index, node: 0, offset, aim: offset, side: 'before', at }];
      }),
    act: clickKeysType(
      'click',
      [Enter],
      (t) => t,
      (t, eol) => `${eol}${eol}${t}`,
    ),
  },
  {
    name: 'Backspace joining two paragraphs',
    weight: 1,
    find: (blocks, source, eol) =>
      blocks.flatMap((b, i) => {
        const prev = blocks[i - 1];
        if (b.tag !== 'P' || prev?.tag !== 'P' || prev.index !== b.index - 1) return [];
        const head = b.nodes[0];
        const tailNode = prev.nodes[lastTextIndex(prev)];
        if (
          !head ||
          !tailNode ||
          head.chain.length ||
          tailNode.chain.length ||
          /^\s/.test(head.text) ||
          /\s$/.test(tailNode.text)
        )
          return [];
        if (/[\u200b\u00a0]/.test(head.text + tailNode.text)) return [];
        const tail = tailNode.text.slice(-16).split('\n').pop();
        const start = head.text.slice(0, 16).split('\n')[0];
        const at = anchored(source, `${tail}${eol}${eol}`, start);
        if (at < 0) return [];
        return [{ block: b.index, node: 0, offset: 0, aim: 0, side: 'before', at, gap: 2 * eol.length }];
      }),
    act: async (place, token) => {
      await clickPlace(place);
      await keys([Backspace]);
      await type(token);
      return {
        insert: [[place.at - place.gap, token]],
        remove: [place.at - place.gap, place.at],
        keys: `click at the start, Backspace, type "${token}"`,
      };
    },
  },
  ...[
    ['bold (Ctrl+B)', '**', async () => keys([[Control, 'b']])],
    ['italic (Ctrl+I)', '*', async () => keys([[Control, 'i']])],
    ['inline code (the bubble)', '`', async () => clickBubble('Inline code')],
  ].map(([name, mark, apply]) => ({
    name,
    weight: 1,
    find: wordPlaces,
    act: async (place) => {
      await selectWord(place);
      await apply();
      await quiet();
      return {
        insert: [
          [place.at - place.word.length, mark],
          [place.at, mark],
        ],
        keys: `select "${place.word}" with Shift+Left, ${name}`,
      };
    },
  })),
  {
    name: 'typing over selected words',
    weight: 1,
    find: wordPlaces,
    act: async (place, token) => {
      await selectWord(place);
      await type(token);
      const from = place.at - place.word.length;
      return {
        insert: [[from, token]],
        remove: [from, place.at],
        keys: `select "${place.word}" with Shift+Left, type "${token}"`,
      };
    },
  },
  {
    name: 'link (the bubble)',
    weight: 1,
    find: wordPlaces,
    act: async (place, token) => {
      const href = `https://example.com/${token}`;
      await selectWord(place);
      await clickBubble('Link');
      await waitFor('the link input', async () =>
        document.activeElement?.matches?.('.qn-bubble input') ? true : null,
      );
      await type(href);
      await keys([Enter]);
      await quiet();
      return {
        insert: [
          [place.at - place.word.length, '['],
          [place.at, `](${href})`],
        ],
        keys: `select "${place.word}" with Shift+Left, Link, type ${href}, Enter`,
      };
    },
  },
  {
    name: 'click on a link, type',
    weight: 2,
    find: (blocks, source) =>
      blocks.flatMap((b) =>
        b.focused
          ? []
          : b.nodes.flatMap((node, n) => {
              if (!node.link || node.link.wiki || node.raw || node.chain[0] !== 'A' || node.text.length < 3) return [];
              if (node.link.href.includes(node.link.text) || node.link.text !== node.text || !node.link.href) return [];
              const offset = Math.floor(node.text.length / 2);
              const at = sourceOffset(source, node, offset);
              if (at < 0 || source.slice(at).indexOf(`](${node.link.href}`) !== node.text.length - offset + 0)
                return [];
              return [{ block: b.index, node: n, offset, aim: node.start + offset, side: 'before', at, link: true }];
            }),
      ),
    act: async (place, token) => {
      const tabs = await tabCount();
      await clickPlace(place);
      await settleAfterClick();
      const followed = (await tabCount()) !== tabs || (await dialogShown());
      if (followed) return { failed: 'the click followed the link', keys: 'click on the link' };
      await type(token);
      return { insert: [[place.at, token]], keys: `click on the link's text, type "${token}"` };
    },
  },
];

/** Places between two letters of a word in the plain text of paragraphs. */
function midParagraphPlaces(blocks, source) {
  return blocks.flatMap((b) =>
    b.tag !== 'P'
      ? []
      : b.nodes.flatMap((node, n) => {
          if (!plainChain(node) || node.raw) return [];
          // Between two letters of a word: nothing around the split is a space to keep or drop.
          const offset = midWord(node);
          if (offset < 0) return [];
          const at = sourceOffset(source, node, offset);
          return at < 0 ? [] : [{ block: b.index, node: n, offset, aim: node.start + offset, side: 'before', at }];
        }),
  );
}

/**
 * An edit of a click on the place, the keys `pressed` and the text `typed` makes of the token; the
 * file gains `added` (the typed text unless said otherwise) at the place.
 */
function clickKeysType(what, pressed, typed, added = typed) {
  return async (place, token, _random, eol) => {
    await clickPlace(place);
    if (pressed.length) await keys(pressed);
    const text = typed(token);
    await type(text);
    const named = pressed.map((k) => Object.keys(Keys).find((name) => Keys[name] === k));
    return {
      insert: [[place.at, added(token, eol, place)]],
      keys: [what, ...named, `type ${JSON.stringify(text)}`].join(', '),
    };
  };
}

/** Enter in a list item, then typing: a new item of the same marker (and an empty box in a task list). */
function enterInItem(where) {
  return async (place, token, random, eol) => {
    const edit = await clickKeysType(`click ${where} of the item`, [Enter], (t) => t)(place, token, random, eol);
    const [insert, ...others] = place.prefixes.map((prefix) => [[place.at, `${eol}${prefix}${token}`]]);
    return { ...edit, insert, others };
  };
}

/** The end of a block whose text ends in plain text at the end of a line: the place, or none. */
function blockEnd(b, source) {
  const last = lastTextIndex(b);
  const node = b.nodes[last];
  if (!node || node.raw || !plainChain(node) || /\s$/.test(node.text)) return [];
  const offset = node.text.length;
  const at = sourceOffset(source, node, offset);
  if (at < 0 || !endsLine(source, at)) return [];
  return [{ block: b.index, node: last, offset, aim: node.start + offset, side: 'after', at }];
}

/** The last text node of a block with more than blanks in it. */
function lastTextIndex(block) {
  for (let i = block.nodes.length - 1; i >= 0; i--) if (!isBlank(block.nodes[i].text)) return i;
  return -1;
}

/** The ends of the items of tight lists whose own text ends in plain text at the end of the item's one line. */
function listItemEnds(blocks, source) {
  return blocks.flatMap((b) =>
    b.tag !== 'UL' && b.tag !== 'OL'
      ? []
      : b.items.flatMap((item) => {
          if (item.loose || item.lastText < 0) return [];
          const node = b.nodes[item.lastText];
          if (node.raw || !plainChain(node) || /\s$/.test(node.text) || node.text.includes('\n')) return [];
          const at = sourceOffset(source, node, node.text.length);
          if (at < 0 || !endsLine(source, at)) return [];
          if (!/^[ \t]*([-*+]|\d{1,9}[.)]) /.test(source.slice(lineStart(source, at), at))) return [];
          // The next line starts another item, or ends the list: no lazy continuation line.
          const next = source.slice(nextLineStart(source, at), lineEnd(source, nextLineStart(source, at)));
          if (next.trim() !== '' && !/^[ \t]*([-*+]|\d{1,9}[.)])[ \t]/.test(next)) return [];
          const offset = node.text.length;
          return [
            {
              block: b.index,
              node: item.lastText,
              offset,
              aim: node.start + offset,
              side: 'after',
              at,
              task: item.task,
              ordered: item.list === 'OL',
              nested: node.chain.filter((t) => t === 'LI').length > 1,
            },
          ];
        }),
  );
}

/** Words of letters between spaces in plain text of paragraphs and list items. */
function wordPlaces(blocks, source) {
  return blocks.flatMap((b) =>
    b.nodes.flatMap((node, n) => {
      if (node.raw || !plainChain(node) || node.text.includes('\u00a0')) return [];
      // One word, or two, between spaces.
      return [/ ([A-Za-z]{4,10}) /, / ([A-Za-z]{3,10} [A-Za-z]{3,10}) /].flatMap((pattern) => {
        const m = pattern.exec(node.text);
        if (!m) return [];
        const end = m.index + 1 + m[1].length;
        const at = sourceOffset(source, node, end);
        if (at < 0 || source.slice(at - m[1].length, at) !== m[1]) return [];
        return [{ block: b.index, node: n, offset: end, aim: node.start + end, side: 'after', at, word: m[1] }];
      });
    }),
  );
}

/** The offset between two letters of a word in the text of `node` (nothing there is a space), or -1. */
function midWord(node) {
  const m = /[A-Za-z]{2}[A-Za-z]{2}/.exec(node.text.slice(2));
  return m ? m.index + 4 : -1;
}

/** How a new sibling of the item on the line of `at` starts: its indent (or none at the top), marker and box. */
function itemPrefixes(source, at, { task, nested }) {
  const m = /^([ \t]*)([-*+]) (\[[ xX]\] )?(?! )/.exec(source.slice(lineStart(source, at), at));
  if (!m) return null;
  const prefix = `${m[2]} ${task ? '[ ] ' : ''}`;
  // A top-level item's new sibling may take its indent or none: both leave the list as it was.
  const indents = nested || m[1] === '' ? [m[1]] : [m[1], ''];
  return indents.map((indent) => indent + prefix);
}

// ----- actions -----

let lastCaret = null;

/** Clicks the place and checks that the caret went there. */
async function clickPlace(place) {
  const point = await app.run(pointAtCharacter, place.block, place.node, place.offset, place.side);
  if (!point) throw new Skip('the place is not on screen');
  await app.session.clickAt(point.x, point.y);
  await settleAfterClick();
  lastCaret = await app.run(caretNow);
  if (lastCaret?.index !== place.block || lastCaret.start !== place.aim || lastCaret.end !== place.aim) {
    throw new Misplaced(
      `the click put the caret at ${JSON.stringify(lastCaret)}, not block ${place.block} offset ${place.aim}`,
    );
  }
}

async function settleAfterClick() {
  await frames();
  await quiet();
}

async function selectWord(place) {
  await clickPlace(place);
  await keys(Array.from(place.word, () => [Shift, ArrowLeft]));
  await frames();
  const selected = await app.run(caretNow);
  if (selected?.text !== place.word)
    throw new Misplaced(`Shift+Left selected ${JSON.stringify(selected)}, not "${place.word}"`);
}

async function clickBubble(title) {
  const at = await waitFor(
    `the bubble's "${title}" button`,
    async (title) => {
      const button = document.querySelector(`.qn-bubble button[title^="${title}"]`);
      const r = button?.getBoundingClientRect();
      return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
    },
    title,
  );
  await app.session.clickAt(at.x, at.y);
}

const tabCount = () => app.run(async () => document.querySelectorAll('.kova-tab[data-tab-id]').length);
const dialogShown = () => app.run(async () => Boolean(document.querySelector('.kova-confirm-card')));
const isDirty = () => app.run(async () => Boolean(document.querySelector('.kova-tab-dirty, .kova-dirty-dot')));
const noticeShown = () => app.run(async () => Boolean(document.querySelector('.qn-editor-notice')));

class Skip extends Error {}
class Misplaced extends Error {}

/** Ctrl+S, then the file as written: it changed, or the save is over with nothing new in it. */
async function saveAndRead(path, before) {
  await keys([[Control, 's']]);
  const pressed = Date.now();
  return pollUntil(
    async () => {
      const now = holds(path);
      if (now !== before) {
        await new Promise((r) => setTimeout(r, 150));
        return holds(path) === now ? { text: now } : null;
      }
      // Nothing written: only once the tab shows no pending save, or the editor refused the block.
      if (await noticeShown()) return { text: now, refused: true };
      if (Date.now() - pressed > 3000 && !(await isDirty())) return { text: now };
      return null;
    },
    { what: `${path} saved` },
  );
}

/** Opens `path` in a tab of its own and enters edit mode. */
async function openForEditing(path) {
  await app.execute('kova.core.openFile', { path });
  await waitFor('the document on the page', async () =>
    document.querySelector('.markdown-body [data-editable]') ? true : null,
  );
  await keys([[Control, 'e']]);
  await waitFor('edit mode', async () => (document.querySelector('.markdown-body .qn-editable') ? true : null));
  await quiet();
}

/** Closes the active tab, throwing its unsaved changes away when asked. */
async function closeTab() {
  const count = await tabCount();
  await app.run(async () => document.activeElement?.blur());
  await keys([[Control, 'w']]);
  await pollUntil(
    async () => {
      if ((await tabCount()) < count) return true;
      await app.run(async () => {
        [...document.querySelectorAll('.kova-confirm-card button')]
          .find((b) => b.textContent === 'Discard & Close')
          ?.click();
      });
      return null;
    },
    { what: 'the tab closed' },
  );
}

/** Every tab closed, unsaved changes thrown away and any other question dismissed. */
async function closeAll() {
  await app.run(async () => {
    window.__kovaAgentExecute('kova.core.closeAllTabs').catch(() => {});
  });
  await pollUntil(
    async () => {
      await app.run(async () => {
        const buttons = [...document.querySelectorAll('.kova-confirm-card button')];
        (
          buttons.find((b) => b.textContent === 'Discard & Close') ?? buttons.find((b) => b.textContent === 'Cancel')
        )?.click();
      });
      return (await tabCount()) === 0 || null;
    },
    { what: 'every tab closed' },
  );
}

/** After a failed edit: the file opened again as it is on disk, in a fresh tab. */
async function startAfresh(path) {
  await closeAll();
  await openForEditing(path);
}

/** Applies the model's edit to `text`: a removed span, then insertions from the last to the first. */
function applyEdit(text, { insert = [], remove }) {
  let out = text;
  const inserts = insert.map(([at, what]) => [at, what]).sort((a, b) => b[0] - a[0]);
  if (remove) {
    out = out.slice(0, remove[0]) + out.slice(remove[1]);
    for (const ins of inserts) if (ins[0] >= remove[1]) ins[0] -= remove[1] - remove[0];
  }
  for (const [at, what] of inserts) out = out.slice(0, at) + what + out.slice(at);
  return out;
}

/** The kinds in a seeded order, each as often as its weight says, dealt again when used up. */
function dealer(random) {
  let deck = [];
  return () => {
    if (deck.length === 0) {
      deck = editKinds.flatMap((k) => Array(k.weight).fill(k));
      for (let i = deck.length - 1; i > 0; i--) {
        const j = Math.floor(random() * (i + 1));
        [deck[i], deck[j]] = [deck[j], deck[i]];
      }
    }
    return deck.pop();
  };
}

test('an editing soak of mixed edits at random places of real documents keeps every edit and nothing else', async () => {
  const random = seeded(SEED);
  const nextKind = dealer(random);
  let made = 0;
  let kept = 0;
  const failures = [];
  const used = [];
  const perKind = new Map(editKinds.map((k) => [k.name, { made: 0, kept: 0 }]));
  for (const [n, doc] of soakDocuments.entries()) {
    if (!existsSync(doc.from)) {
      // A system may keep no /usr/share/doc (dpkg told to leave it out); the lock file holds the others.
      assert.ok(doc.from.startsWith('/usr/share/doc/'), `${doc.from} is missing`);
      console.log(`editing soak: ${doc.from} is missing, left out`);
      continue;
    }
    const original = readText(doc.from);
    if (doc.crlf) assert.match(original, /\r\n/, `${doc.from} has CRLF line ends`);
    const eol = /\r\n/.test(original) ? '\r\n' : '\n';
    const path = join(dirs.home, `soak-${n}.md`);
    writeFileSync(path, original);
    const perDocument = { from: doc.from, made: 0, kept: 0 };
    used.push(perDocument);
    await openForEditing(path);
    let expected = original;
    let reopen = false;
    for (let step = 0; step < EDITS_PER_DOCUMENT; step++) {
      if (reopen) {
        await startAfresh(path);
        reopen = false;
      }
      const blocks = await app.run(surveyBlocks);
      let done = false;
      for (let tries = 0; tries < 2 * editKinds.length && !done; tries++) {
        const kind = nextKind();
        const places = kind.find(blocks, expected, eol);
        if (places.length === 0) continue;
        const place = places[Math.floor(random() * places.length)];
        const token = `zq${String(made + 1).padStart(2, '0')}`;
        const where = `seed ${SEED}, ${doc.from}, step ${step + 1}, ${kind.name}`;
        let edit;
        try {
          edit = await kind.act(place, token, random, eol);
        } catch (err) {
          if (err instanceof Skip) continue;
          if (!(err instanceof Misplaced)) throw err;
          edit = { failed: err.message, keys: kind.name };
        }
        done = true;
        made++;
        perDocument.made++;
        const tally = perKind.get(kind.name);
        tally.made++;
        const excerpt = JSON.stringify(expected.slice(Math.max(0, place.at - 40), place.at + 40));
        if (edit.failed) {
          failures.push(`${where}: ${edit.failed}\n  near ${excerpt}`);
          reopen = true;
          break;
        }
        const want = applyEdit(expected, edit);
        const saved = await saveAndRead(path, expected);
        const allowed = [want, ...(edit.others ?? []).map((insert) => applyEdit(expected, { ...edit, insert }))];
        if (allowed.includes(saved.text)) {
          kept++;
          perDocument.kept++;
          tally.kept++;
          expected = saved.text;
          await quiet();
          continue;
        }
        // Where the typing went: still on the page, in the tab's text, or nowhere.
        const shown = await app.run(
          async (token) => document.querySelector('.markdown-body')?.textContent.includes(token) ?? false,
          token,
        );
        const inTab = JSON.stringify(await app.execute('kova.core.getDocContent')).includes(token);
        const state = `the page ${shown ? 'shows' : 'does not show'} "${token}", the tab's text ${inTab ? 'holds' : 'lacks'} it, the tab is ${(await isDirty()) ? 'unsaved' : 'saved'}`;
        failures.push(
          `${where}${saved.refused ? ' (the editor refused the block)' : ''}\n  keys: ${edit.keys}\n  near ${excerpt}\n  ${shortDiff(want, saved.text ?? '')}\n  ${state}`,
        );
        // Go on from what the file holds, in a fresh tab.
        expected = saved.text ?? expected;
        reopen = true;
      }
      if (!done) break;
    }
    await closeTab();
  }
  console.log(
    `editing soak (seed ${SEED}): ${kept} of ${made} edits kept, over ${used.length} documents:\n  ${used.map((d) => `${d.from}: ${d.kept} of ${d.made}`).join('\n  ')}`,
  );
  for (const [name, { made: m, kept: k }] of perKind) console.log(`  ${name}: ${k} of ${m}`);
  for (const failure of failures) console.log(`editing soak failure: ${failure}`);
  assert.ok(made >= soakDocuments.length, `only ${made} edits were made`);
  assert.equal(failures.length, 0, `${failures.length} of ${made} edits changed the file otherwise than typed`);
});

// ----- the shapes that lost or rewrote text, with real keys -----

/** In the page: the first place in an editable block's text where `needle` stands, `at` characters into it. */
function findText(needle, at) {
  for (const el of document.querySelectorAll('.markdown-body [data-editable][data-block-index]')) {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    let start = 0;
    for (let n = 0; walker.nextNode(); n++) {
      const text = walker.currentNode.data;
      const i = text.indexOf(needle);
      if (i >= 0) return { block: Number(el.dataset.blockIndex), node: n, offset: i + at, aim: start + i + at };
      start += text.replace(/\u200b/g, '').length;
    }
  }
  return null;
}

/** Clicks into the text `needle`: at its end, or `at` characters into it; the caret must go there. */
async function clickInto(needle, at = needle.length) {
  const place = await waitFor(`"${needle}" on the page`, findText, needle, at);
  const side = at === needle.length ? 'after' : 'before';
  const point = await waitFor(`"${needle}" on screen`, pointAtCharacter, place.block, place.node, place.offset, side);
  await app.session.clickAt(point.x, point.y);
  await settleAfterClick();
  const caret = await app.run(caretNow);
  assert.deepEqual(
    caret && { index: caret.index, start: caret.start, end: caret.end },
    { index: place.block, start: place.aim, end: place.aim },
    `the click into "${needle}" put the caret at ${JSON.stringify(caret)}`,
  );
}

/** A case's keys: a click into `needle` (at its end, or `at` characters in), `pressed`, then `text` typed. */
const clickThenType = (needle, at, pressed, text) => async () => {
  await clickInto(needle, at);
  if (pressed.length) await keys(pressed);
  await type(text);
};

const linkText =
  '# Installation\n\n- [`get-pip.py`](#get-pippy)\n- [`ensurepip`](#ensurepip)\n\n## get-pip.py\n\nRun it.\n';
const setext = 'Title\n=====\nFirst paragraph right below.\n\nSub\n---\nMore text.\n';
const bare =
  'Links:\n\n* home https://example.com/a\n* docs https://example.org/b\n* plain item\n\nSee https://example.net/c for more.\nSecond line http://example.com/d here.\n';
const inline = 'Read [the guide](https://example.com/guide) first.\n\nRun `npm ci` first.\n\nSome **bold** words.\n';
const ending = 'Docs at [the guide](https://example.com/guide)\n\nThen run `npm ci`\n\nIt is **bold**\n';
const tasks = '- [ ] parent task\n  - [ ] sub one\n  - [x] sub two\n- [x] other task\n';
const linkList =
  'Intro words.\n\n- [First link](#first)\n- [Second link](#second)\n- [Third link](#third)\n\n## First\n\nText.\n';

// Each case: the file, what the user does, and the file after Ctrl+S (one of several when the
// caret may stand inside or after an element that ends the block: both only add the typed text).
const shapes = [
  {
    name: 'a list item that is a link around inline code: End and typing keep the link',
    text: linkText,
    run: clickThenType('get-pip.py', 4, [End], ' zq05'),
    expected: [
      '- [`get-pip.py`](#get-pippy) zq05',
      '- [`get-pip.py` zq05](#get-pippy)',
      '- [`get-pip.py zq05`](#get-pippy)',
    ].map((item) => linkText.replace('- [`get-pip.py`](#get-pippy)', item)),
  },
  {
    name: 'Enter at the end of a setext heading with its paragraph right below: a paragraph of its own',
    text: setext,
    run: clickThenType('Title', undefined, [Enter], 'zq06'),
    expected: 'Title\n=====\n\nzq06\n\nFirst paragraph right below.\n\nSub\n---\nMore text.\n',
  },
  {
    name: 'typing at the end of a setext heading keeps its underline',
    text: setext,
    run: clickThenType('Sub', undefined, [], ' zq07'),
    expected: 'Title\n=====\nFirst paragraph right below.\n\nSub zq07\n---\nMore text.\n',
  },
  {
    name: 'typing after a bare address at the end of a "*" item keeps the markers and the other addresses',
    text: bare,
    run: clickThenType('https://example.com/a', undefined, [], ' zq08'),
    expected: bare.replace('https://example.com/a', 'https://example.com/a zq08'),
  },
  {
    name: "typing on a paragraph's first line keeps the bare address on its second",
    text: bare,
    run: clickThenType('for more.', undefined, [], ' zq09'),
    expected: bare.replace('for more.', 'for more. zq09'),
  },
  ...[
    ['a link', 'Read ', 'Read now '],
    ['inline code', 'Run ', 'Run now '],
    ['bold text', 'Some ', 'Some now '],
  ].map(([what, before, after]) => ({
    name: `a space typed right before ${what} is a plain space`,
    text: inline,
    run: clickThenType(before, undefined, [], 'now '),
    expected: inline.replace(before, after),
  })),
  // The typed text may go inside the element or after it: either way only it is added.
  ...[
    ['a link', '[the guide](https://example.com/guide)', 'the guide', (t) => `[${t}](https://example.com/guide)`],
    ['inline code', '`npm ci`', 'npm ci', (t) => `\`${t}\``],
    ['bold text', '**bold**', 'bold', (t) => `**${t}**`],
  ].flatMap(([what, source, shown, inside]) => {
    const forms = (typed) => [inside(shown + typed), source + typed];
    return [
      {
        name: `a space typed after ${what} that ends a block is a plain space`,
        text: ending,
        run: clickThenType(shown, 1, [End], ' zq10'),
        expected: forms(' zq10').map((form) => ending.replace(source, form)),
      },
      {
        name: `a space and a word typed right after ${what} inside a paragraph: plain spaces`,
        text: inline,
        run: clickThenType(shown, undefined, [], ' zq11'),
        expected: forms(' zq11').map((form) => inline.replace(source, form)),
      },
    ];
  }),
  {
    name: 'a space and a word typed at the end of a list item that ends in a link: plain spaces',
    text: '- see [docs](https://example.com/d)\n- two\n',
    run: clickThenType('docs', 1, [End], ' zq10'),
    expected: ['[docs zq10](https://example.com/d)', '[docs](https://example.com/d) zq10'].map(
      (form) => `- see ${form}\n- two\n`,
    ),
  },
  {
    name: 'Enter at the end of a task item with sub-items keeps the list tight',
    text: tasks,
    run: clickThenType('parent task', undefined, [Enter], 'zq12'),
    expected: '- [ ] parent task\n- [ ] zq12\n  - [ ] sub one\n  - [x] sub two\n- [x] other task\n',
  },
  {
    name: 'Enter at the end of a "*" task item with sub-items four spaces in keeps the list tight',
    text: '* [ ] parent\n    * [ ] sub\n* [ ] other\n',
    run: clickThenType('parent', undefined, [Enter], 'zq12'),
    expected: '* [ ] parent\n* [ ] zq12\n    * [ ] sub\n* [ ] other\n',
  },
  {
    name: "a click on a link's text in another block takes the caret there: End, Enter and typing land in that item",
    text: linkList,
    run: async () => {
      await clickInto('Intro words.');
      await type(' zq13');
      const tabs = await tabCount();
      await clickInto('Second link', 3);
      assert.equal(await tabCount(), tabs, 'the click opened a tab');
      assert.equal(await dialogShown(), false, 'the click asked to follow the link');
      await keys([End, Enter]);
      await type('zq14');
    },
    expected: linkList.replace('Intro words.', 'Intro words. zq13').replace('(#second)\n', '(#second)\n- zq14\n'),
  },
  {
    name: "End, Enter and typing at once after a click on a link's text in another block land in that item",
    text: linkList,
    run: async () => {
      await clickInto('Intro words.');
      await type(' zq13');
      // No wait for the caret: the keys follow the click as a user's would.
      const place = await waitFor('the second link', findText, 'Second link', 3);
      const point = await waitFor(
        'the second link on screen',
        pointAtCharacter,
        place.block,
        place.node,
        place.offset,
        'before',
      );
      await app.session.clickAt(point.x, point.y);
      await keys([End, Enter]);
      await type('zq14');
    },
    expected: linkList.replace('Intro words.', 'Intro words. zq13').replace('(#second)\n', '(#second)\n- zq14\n'),
  },
];

for (const [n, shape] of shapes.entries()) {
  test(shape.name, async () => {
    const path = join(dirs.home, `shape-${n}.md`);
    writeFileSync(path, shape.text);
    await openForEditing(path);
    try {
      await shape.run();
      const saved = await saveAndRead(path, shape.text);
      const wanted = [shape.expected].flat();
      assert.ok(!saved.text.includes('\u00a0'), `a no-break space in the file: ${JSON.stringify(saved.text)}`);
      assert.ok(
        wanted.includes(saved.text),
        `${saved.refused ? 'the editor refused the block; ' : ''}${shortDiff(wanted[0], saved.text)}`,
      );
    } finally {
      await closeAll();
    }
  });
}

test('typing in a block, then Ctrl+W at once: the question comes, and the typing is kept', async () => {
  const path = join(dirs.home, 'close-at-once.md');
  writeFileSync(path, 'Close me.\n\nStay.\n');
  await openForEditing(path);
  await clickInto('Close me.');
  await type(' zq15');
  await keys([[Control, 'w']]);
  const seen = await waitFor('the question before closing, or the tab gone', async () => {
    if (document.querySelector('.kova-confirm-card')?.textContent.includes('Unsaved Changes')) return 'asked';
    return document.querySelector('.markdown-body p')?.textContent.startsWith('Close me.') ? null : 'closed';
  });
  assert.equal(seen, 'asked', 'the tab closed without a question');
  await app.run(async () =>
    [...document.querySelectorAll('.kova-confirm-card button')].find((b) => b.textContent === 'Keep Editing').click(),
  );
  await waitFor('the typing still on the page', async () =>
    document.querySelector('.markdown-body p')?.textContent === 'Close me. zq15' ? true : null,
  );
  const saved = await saveAndRead(path, 'Close me.\n\nStay.\n');
  assert.equal(saved.text, 'Close me. zq15\n\nStay.\n');
  await closeTab();
});
