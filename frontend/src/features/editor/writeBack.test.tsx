// Edits made the ways the editor's own controls make them (format toggles, links, the "[["
// menu, typing at block edges), written back as the commit writes them: every result renders
// what the block showed, and what the edit did not touch keeps its markup as written.

import { describe, expect, it } from 'vitest';
import { localDocProcessor } from '../../render';
import { applyLink, toggleInlineFormat, type InlineTag } from './inlineFormat';
import { plainTextOfMarkdown, referenceDefinitions, serializeBlock, visibleBlockText } from './serializer';
import { splicedBlockSource, tieBlock } from './sourceTies';

async function rendered(markdown: string): Promise<Element> {
  const host = document.createElement('div');
  host.innerHTML = await localDocProcessor.process(markdown);
  const block = host.querySelector('[data-editable]');
  if (!block) throw new Error(`no editable block in ${markdown}`);
  return block;
}

function lastText(el: Element): Text {
  const walker = el.ownerDocument.createTreeWalker(el, 4);
  let last: Text | null = null;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if ((n as Text).data.trim() !== '') last = n as Text;
  return last!;
}

/** Types at the end of the block, past any formatting, as after the caret was put there. */
const typeAtEnd = (typed: string) => (el: Element) => {
  el.appendChild(el.ownerDocument.createTextNode(typed));
};

/** Types at the end of the block's last text, inside whatever element holds it. */
const typeInsideEnd = (typed: string) => (el: Element) => {
  lastText(el).data += typed;
};

/** A new item at the end of a list, as Enter makes one. */
const addItem = (text: string) => (el: Element) => {
  const li = el.ownerDocument.createElement('li');
  li.textContent = text;
  el.appendChild(li);
};

/** Selects `word` in the block and applies an inline format the way the bubble and the keys do. */
const format = (word: string, tag: InlineTag, href?: string) => (el: Element) => {
  const walker = el.ownerDocument.createTreeWalker(el, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const at = (n as Text).data.indexOf(word);
    if (at < 0) continue;
    const range = el.ownerDocument.createRange();
    range.setStart(n, at);
    range.setEnd(n, at + word.length);
    if (href) applyLink(range, href, el);
    else if (!toggleInlineFormat(range, tag, el)) throw new Error(`format ${tag} did not apply`);
    return;
  }
  throw new Error(`no ${word}`);
};

/** What the commit writes for a block whose written source was `source`, after `edit`. */
function writeBack(source: string, el: Element, edit: (el: Element) => void): { md: string; faithful: boolean } {
  const ties = tieBlock(el, source);
  edit(el);
  const md = ties ? splicedBlockSource(el, ties) : null;
  return md === null ? { md: '', faithful: false } : { md, faithful: true };
}

describe('an edited block is written back as typed', () => {
  it.each<[string, string, (el: Element) => void, string]>([
    ['bold from the bubble', 'Make this strong.', format('this', 'strong'), 'Make **this** strong.'],
    ['italic', 'Make this soft.', format('this', 'em'), 'Make *this* soft.'],
    ['inline code', 'Run make now.', format('make', 'code'), 'Run `make` now.'],
    ['strikethrough', 'Drop this word.', format('this', 'del'), 'Drop ~~this~~ word.'],
    ['highlight', 'Mark this word.', format('this', 'mark'), 'Mark ==this== word.'],
    ['a link', 'See the docs.', format('docs', 'a', 'https://example.com/d'), 'See the [docs](https://example.com/d).'],
    ['a link to a note with a space', 'See notes.', format('notes', 'a', 'my notes.md'), 'See [notes](<my notes.md>).'],
    ['a wiki link picked from the menu', 'See', typeAtEnd(' [[Brand new idea]]'), 'See [[Brand new idea]]'],
    ['a wiki link typed with alias', 'Go', typeAtEnd(' [[Plans#Budget|the budget]]'), 'Go [[Plans#Budget|the budget]]'],
    [
      'a wiki link beside literal stars',
      'Note',
      typeAtEnd(' [[wiki target]] and **stars**'),
      'Note [[wiki target]] and \\*\\*stars\\*\\*',
    ],
    ['text after a wiki link', 'See [[Plans]]', typeAtEnd(' today'), 'See [[Plans]] today'],
    ['text after a footnote reference', 'Claim[^1]\n\n[^1]: source', typeAtEnd(' and more'), 'Claim[^1] and more'],
    ['text after inline code', 'Run `make`', typeAtEnd(' then wait'), 'Run `make` then wait'],
    ['text after a link', 'See [docs](https://e.com)', typeAtEnd(' first'), 'See [docs](https://e.com) first'],
    [
      'text typed inside the end of a link',
      'See [docs](https://e.com)',
      typeInsideEnd(' too'),
      'See [docs too](https://e.com)',
    ],
    ['a literal list marker in a list item', '- first', typeInsideEnd('\n- item'), '- first\n  \\- item'],
    ['a literal number in a list item', '- first', typeInsideEnd(' 1. x'), '- first 1. x'],
    ['text at the end of a heading', '## Title', typeAtEnd(' two'), '## Title two'],
    ['text at the end of a task', '- [ ] todo', typeInsideEnd(' soon'), '- [ ] todo soon'],
    ['text at the end of a quote', '> said', typeInsideEnd(' so'), '> said so'],
    [
      'a list with a reference link holding code',
      '* see [`site`][s]\n* to help, see [contribute][] below\n\n[s]: https://e.com\n[contribute]: https://c.com',
      typeInsideEnd(' now'),
      '* see [`site`][s]\n* to help, see [contribute][] below now',
    ],
    ['a new item in an asterisk list', '* one\n* two', addItem('three'), '* one\n* two\n* three'],
    ['a new item in a list numbered with parentheses', '1) one', addItem('two'), '1) one\n2) two'],
    [
      "text typed before an empty heading's placeholder",
      '## \u00a0',
      (el) => ((el.firstChild as Text).data = 'End\u00a0'),
      '## End',
    ],
    [
      'text typed into an empty item',
      '- a\n- \u00a0',
      (el) => ((el.querySelectorAll('li')[1].firstChild as Text).data = 'b'),
      '- a\n- b',
    ],
  ])('%s', async (_name, source, edit, expected) => {
    const el = await rendered(source);
    const blockSource = source.split('\n\n')[0];
    expect(writeBack(blockSource, el, edit)).toEqual({ md: expected, faithful: true });
  });
});

it('a list whose items hold paragraphs and code is editable and written back with them', async () => {
  const source = [
    '- `pattern` The original pattern.',
    '- `set` A 2-dimensional array.',
    '  Each row in the',
    '  array corresponds to a pattern:',
    '',
    '        [ [ a, d ]',
    '        , [ b, c, d ] ]',
    '',
    '  If a portion of the pattern is plain, it stays.',
  ].join('\n');
  const el = await rendered(source);
  expect(el.tagName).toBe('UL');
  const edited = source.replace('pattern.', 'pattern. Typed.');
  const typed = (block: Element) =>
    block.querySelector('li > p')!.appendChild(block.ownerDocument.createTextNode(' Typed.'));
  expect(writeBack(source, el, typed)).toEqual({ md: edited, faithful: true });
  // Without the source to splice into, the serializer alone keeps the item's paragraphs and code.
  const alone = serializeBlock(el, 'list');
  expect(alone.faithful).toBe(true);
  expect(alone.md).toContain('\n\n  ```\n    [ [ a, d ]\n    , [ b, c, d ] ]\n  ```\n\n  If a portion');
});

describe('an address typed into plain text is written as typed', () => {
  // The typed text shows as plain text until the block renders again, as a link after it.
  it.each<[string, string, string]>([
    ['a web address', 'Plain words.', ' see https://a.org/x ok'],
    ['an e-mail address', 'Plain words.', ' mail bob@example.org now'],
    ['a www address', 'Plain words.', ' at www.example.com today'],
    ['beside a written one', 'See https://example.com for more.', ' or https://b.org'],
    ['beside a written link', 'See [docs](https://e.com) first.', ' or bob@example.org'],
  ])('%s', async (_name, source, typed) => {
    const el = await rendered(source);
    expect(writeBack(source, el, typeAtEnd(typed))).toEqual({ md: source + typed, faithful: true });
  });
});

describe('markup the edit did not touch stays as written', () => {
  it.each<[string, string, string, string]>([
    ['underscore emphasis', '_before_ and after', ' end', '_before_ and after end'],
    ['underscore strong', '__strong__ words', ' end', '__strong__ words end'],
    ['asterisk bullets', '* one\n* two', ' more', '* one\n* two more'],
    ['plus bullets and a parenthesis number', '+ a\n+ b', '!', '+ a\n+ b!'],
    ['numbers with a parenthesis', '1) a\n2) b', '!', '1) a\n2) b!'],
    ['a bare web address', 'See https://example.com', ' now', 'See https://example.com now'],
    ['an autolink', 'See <https://example.com> and', ' now', 'See <https://example.com> and now'],
    ['a needless escape', 'a \\_ b', ' c', 'a \\_ b c'],
    ['a setext heading', 'Title\n=====', ' two', 'Title two\n====='],
    ['a closed heading', '## Title ##', ' two', '## Title two ##'],
    ['emphasis the typing ends inside', 'say _soft', '', 'say _soft'],
    ['a reference link', 'See [docs][d] and\n\n[d]: https://e.com', ' now', 'See [docs][d] and now'],
    ['a backslash hard break', 'one\\\ntwo', ' three', 'one\\\ntwo three'],
  ])('%s', async (_name, source, typed, expected) => {
    const el = await rendered(source);
    const blockSource = source.split('\n\n')[0];
    const result = writeBack(blockSource, el, typed ? typeInsideEnd(typed) : () => {});
    expect(result).toEqual({ md: expected, faithful: true });
    // A reference reads as its text with its definition, which stands outside the block.
    const read = plainTextOfMarkdown(result.md + referenceDefinitions(el));
    expect(read.replace(/\s/g, '')).toBe(visibleBlockText(el).replace(/\s/g, ''));
  });
});
