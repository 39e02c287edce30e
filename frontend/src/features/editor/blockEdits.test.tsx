// Edits made in the live editor (typing, Enter, joins, formats, links, task boxes, clicks) on
// real document shapes: the text afterwards is the text before with exactly the typed text and
// the new block separators; every other byte (markers, bare links, setext headings, blank
// lines, line ends) stays as it was.

import '../../test/pipelineSetup';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { localDocProcessor } from '../../render';
import { useAppStore } from '../../core/store/appStore';
import { isTabDirty } from '../../core/registries/tabKinds';
import {
  commitBlock,
  flushPendingEdit,
  heldTypingSettled,
  keepCaretAcrossNewText,
  setupEditMode,
  stateFor,
  textWithUncommittedTyping,
} from './blockEditor';
import { applyLink, toggleInlineFormat } from './inlineFormat';
import { appConfirm, confirmModalController } from '../../core/host/confirm';
import { caretOffsetIn, editableBlockOf as editableBlockOfNode } from './caret';

interface Session {
  tabId: string;
  body: HTMLElement;
  text(): string;
  block(index: number): HTMLElement;
  /** The document rendered again from the tab's text, as after a commit. */
  render(): Promise<void>;
}

let cleanup: (() => void) | null = null;
afterEach(async () => {
  cleanup?.();
  cleanup = null;
  document.body.innerHTML = '';
  useAppStore.setState({ tabs: [], activeTabId: null });
  // The editor's overlay draws with React, whose scheduler runs its work in a later turn: that turn
  // comes while the test's page is still there, not after the file's environment is gone.
  await new Promise((resolve) => setTimeout(resolve, 0));
});

async function open(markdown: string): Promise<Session> {
  useAppStore.setState({ tabs: [], activeTabId: null });
  const tabId = useAppStore.getState().addTab('/notes/doc.md', markdown);
  const wrapper = document.createElement('div');
  const scroller = document.createElement('div');
  const body = document.createElement('div');
  body.className = 'markdown-body';
  scroller.appendChild(body);
  wrapper.appendChild(scroller);
  document.body.appendChild(wrapper);
  const text = () => useAppStore.getState().tabs.find((t) => t.id === tabId)!.rawMarkdown;
  const session: Session = {
    tabId,
    body,
    text,
    block: (index) => body.querySelector<HTMLElement>(`[data-editable][data-block-index="${index}"]`)!,
    async render() {
      cleanup?.();
      const rendered = text();
      body.innerHTML = String(await localDocProcessor.process(rendered));
      useAppStore.setState((state) => ({
        tabs: state.tabs.map((t) => (t.id === tabId ? { ...t, renderedFor: rendered } : t)),
      }));
      cleanup = setupEditMode(body);
    },
  };
  await session.render();
  return session;
}

function focus(block: HTMLElement): void {
  block.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
}

function textNodes(el: Node): Text[] {
  const out: Text[] = [];
  const walker = document.createTreeWalker(el, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode())
    if ((n as Text).data.replace(/[\s\u00a0]/g, '') !== '' || (n as Text).data.includes('\u00a0')) out.push(n as Text);
  return out;
}

function caretAt(node: Node, offset: number): void {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(range);
}

/** Types into a text node at an offset (its end when not given), as the web view does. */
function typeInto(block: HTMLElement, node: Text, typed: string, at = node.data.length): void {
  node.data = node.data.slice(0, at) + typed + node.data.slice(at);
  caretAt(node, at + typed.length);
  block.dispatchEvent(new InputEvent('input', { bubbles: true }));
}

/** The text node of a block whose text contains `word`. */
function nodeWith(block: Element, word: string): Text {
  const node = textNodes(block).find((t) => t.data.includes(word));
  if (!node) throw new Error(`no text "${word}"`);
  return node;
}

function press(block: HTMLElement, key: string, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  block.dispatchEvent(event);
  return event;
}

/** Types at the end of the block's text `word` and writes the block back. */
async function typeAfter(markdown: string, index: number, word: string, typed: string): Promise<string> {
  const s = await open(markdown);
  const block = s.block(index);
  focus(block);
  const node = nodeWith(block, word);
  typeInto(block, node, typed, node.data.indexOf(word) + word.length);
  commitBlock(stateFor(s.body), block);
  return s.text();
}

describe('typing changes the file only where it was typed', () => {
  it.each<[string, string, number, string, string, string]>([
    [
      'after a link holding inline code in a list item',
      '- [`get-pip.py`](#get-pippy)\n- other\n',
      0,
      'get-pip.py',
      ' zq05',
      '- [`get-pip.py zq05`](#get-pippy)\n- other\n',
    ],
    ['in a setext heading', 'Title\n=====\nPara\n', 0, 'Title', ' two', 'Title two\n=====\nPara\n'],
    ['in a dashed setext heading', 'Sub\n---\n\ntext\n', 0, 'Sub', 'way', 'Subway\n---\n\ntext\n'],
    [
      'after a bare address in an asterisk list',
      '* see https://a.org/x\n* two https://b.org\n',
      0,
      'https://a.org/x',
      ' zq',
      '* see https://a.org/x zq\n* two https://b.org\n',
    ],
    [
      'on the first line of a paragraph with a bare address on the second',
      'First line\nsee https://a.org and _this_\n',
      0,
      'First line',
      ' more',
      'First line more\nsee https://a.org and _this_\n',
    ],
    ['a space beside inline code', 'Run `make` now\n', 0, 'make', '\u00a0x', 'Run `make x` now\n'],
    ['a space after bold', 'Some **bold** text\n', 0, ' text', '\u00a0two', 'Some **bold** text two\n'],
    ['in a plus list with an escape', '+ a \\* b\n+ c\n', 0, 'b', '!', '+ a \\* b!\n+ c\n'],
    ['in a numbered list with parentheses', '1) one\n2) two\n', 0, 'two', 's', '1) one\n2) twos\n'],
    ['beside an entity', 'Tom &amp; Jerry\n', 0, 'Jerry', '!', 'Tom &amp; Jerry!\n'],
    ['in a CRLF document', 'a *b* c\r\n\r\n* x\r\n* y\r\n', 1, 'x', 'x', 'a *b* c\r\n\r\n* xx\r\n* y\r\n'],
    ['a document without a final newline', '* a\n* b', 0, 'b', 'c', '* a\n* bc'],
    [
      'after a bare address at the end of an asterisk item',
      '* home https://example.com/a\n* docs https://example.org/b\n* plain item\n',
      0,
      'https://example.com/a',
      '\u00a0zq08',
      '* home https://example.com/a zq08\n* docs https://example.org/b\n* plain item\n',
    ],
    [
      'in an item of a list indented as a whole',
      'Intro\n\n  * one\n  * two\n',
      1,
      'two',
      '!',
      'Intro\n\n  * one\n  * two!\n',
    ],
    ['in a quote kept lazy', '> one\ntwo\n', 0, 'two', '!', '> one\ntwo!\n'],
    [
      'in a list item continued under its text',
      '- one\n  more https://x.org\n- two\n',
      0,
      'two',
      '!',
      '- one\n  more https://x.org\n- two!\n',
    ],
  ])('%s', async (_name, markdown, index, word, typed, expected) => {
    expect(await typeAfter(markdown, index, word, typed)).toBe(expected);
  });

  it('text typed after a link, outside it, goes after the link', async () => {
    const s = await open('- [`get-pip.py`](#get-pippy)\n- other\n');
    const block = s.block(0);
    focus(block);
    const li = block.querySelector('li')!;
    const typed = document.createTextNode('\u00a0zq05');
    li.appendChild(typed);
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    commitBlock(stateFor(s.body), block);
    expect(s.text()).toBe('- [`get-pip.py`](#get-pippy) zq05\n- other\n');
  });

  it('typing that the web view puts in inline code it moved around a link keeps the link', async () => {
    // WebKit, typing after End in a link holding inline code, turns <a><code>x</code></a> into
    // <code><a>x</a> typed</code>.
    const s = await open('Intro.\n\n- [`get-pip.py`](#get-pippy)\n- other\n');
    const block = s.block(1);
    focus(block);
    const li = block.querySelector('li')!;
    const a = li.querySelector('a')!;
    const code = document.createElement('code');
    a.replaceWith(code);
    a.textContent = 'get-pip.py';
    code.append(a, document.createTextNode('\u00a0zq05'));
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    commitBlock(stateFor(s.body), block);
    expect(s.text()).toBe('Intro.\n\n- [`get-pip.py zq05`](#get-pippy)\n- other\n');
  });

  it('a save waits for the keys typed while the new block was on its way', async () => {
    const s = await open('First paragraph.\n');
    const block = s.block(0);
    focus(block);
    const node = nodeWith(block, 'paragraph.');
    caretAt(node, node.data.length);
    expect(press(block, 'Enter').defaultPrevented).toBe(true);
    // The render of the new block has not landed: the key is held for it.
    expect(press(block, 'z').defaultPrevented).toBe(true);
    let settled = false;
    const waiting = heldTypingSettled(s.tabId).then(() => (settled = true));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(settled).toBe(false);
    // The test's page has no editing commands: the replayed key only has to be handed to one.
    const insert = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { value: insert, configurable: true });
    try {
      await s.render();
      await waiting;
    } finally {
      delete (document as { execCommand?: unknown }).execCommand;
    }
    expect(settled).toBe(true);
    expect(insert).toHaveBeenCalledWith('insertText', false, 'z');
  });

  it('Enter after typing the web view put in inline code around a link splits outside the code', async () => {
    const s = await open('- [`get-pip.py`](#get-pippy)\n- [Second link](#second)\n');
    const block = s.block(0);
    focus(block);
    const a = block.querySelector('li a')!;
    const code = document.createElement('code');
    a.replaceWith(code);
    a.textContent = 'get-pip.py';
    const typed = document.createTextNode('\u00a0zq05');
    code.append(a, typed);
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    caretAt(typed, typed.data.length);
    press(block, 'Enter');
    expect(s.text()).toBe('- [`get-pip.py zq05`](#get-pippy)\n- \u00a0\n- [Second link](#second)\n');
  });

  it('Enter inside a task item puts the caret after the new box, where typing goes into the new item', async () => {
    const s = await open('- [ ] At least one reviewer\n- [ ] two\n');
    const block = s.block(0);
    focus(block);
    const node = nodeWith(block, 'At least');
    caretAt(node, node.data.indexOf(' one'));
    press(block, 'Enter');
    expect(s.text()).toBe('- [ ] At least\n- [ ] one reviewer\n- [ ] two\n');
    await s.render();
    const at = document.getSelection()!.getRangeAt(0);
    const item = s.block(0).querySelectorAll('li')[1];
    expect(item.contains(at.startContainer)).toBe(true);
    // Past the blank the view shows after the box: the caret stands at the item's text.
    expect((at.startContainer as Text).data.slice(at.startOffset)).toBe('one reviewer');
    // Typing there, the web view turns the blank before the typing into a no-break space.
    const drawn = s.block(0);
    focus(drawn);
    const text = at.startContainer as Text;
    text.data = '\u00a0zq2one reviewer';
    drawn.dispatchEvent(new InputEvent('input', { bubbles: true }));
    commitBlock(stateFor(s.body), drawn);
    expect(s.text()).toBe('- [ ] At least\n- [ ] zq2one reviewer\n- [ ] two\n');
  });

  it('Enter in the next item after typing the web view put in inline code around a link', async () => {
    const s = await open('- [`get-pip.py`](#get-pippy)\n- [Second link](#second)\n- [Third link](#third)\n');
    const block = s.block(0);
    focus(block);
    const a = block.querySelector('li a')!;
    const code = document.createElement('code');
    a.replaceWith(code);
    a.textContent = 'get-pip.py';
    code.append(a, document.createTextNode('\u00a0zq05'));
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    const second = nodeWith(block, 'Second link');
    caretAt(second, second.data.length);
    press(block, 'Enter');
    expect(s.text()).toBe(
      '- [`get-pip.py zq05`](#get-pippy)\n- [Second link](#second)\n- \u00a0\n- [Third link](#third)\n',
    );
  });

  it('a list marker typed at the start of a new item stays text', async () => {
    const s = await open('* first\n* \u00a0\n');
    const block = s.block(0);
    focus(block);
    const node = textNodes(block.querySelectorAll('li')[1])[0];
    node.data = '- item';
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    commitBlock(stateFor(s.body), block);
    expect(s.text()).toBe('* first\n* \\- item\n');
  });

  it('typing marks the tab unsaved at once, and recovery reads the typing', async () => {
    const s = await open('* one https://a.org\n* two\n');
    const block = s.block(0);
    focus(block);
    typeInto(block, nodeWith(block, 'two'), ' more');
    const tab = () => useAppStore.getState().tabs.find((t) => t.id === s.tabId)!;
    expect(isTabDirty(tab())).toBe(true);
    Object.defineProperty(document, 'activeElement', { value: block, configurable: true });
    try {
      expect(textWithUncommittedTyping(s.tabId)).toBe('* one https://a.org\n* two more\n');
    } finally {
      delete (document as { activeElement?: unknown }).activeElement;
    }
  });

  it('typing that comes to nothing leaves the tab saved', async () => {
    const s = await open('one\n');
    const block = s.block(0);
    focus(block);
    const node = nodeWith(block, 'one');
    typeInto(block, node, 'x');
    typeInto(block, node, '', 0);
    node.data = 'one';
    commitBlock(stateFor(s.body), block);
    expect(useAppStore.getState().tabs[0].docDirty).toBe(false);
  });

  // A collapsed or shortcut reference's text is also its label: an edited text keeps the old
  // label written out, so the link still reaches its definition.
  it.each<[string, string, string, number, string, string]>([
    [
      'inside a collapsed reference',
      'See [INSTALL][] now.\n\n[INSTALL]: ./INSTALL.md\n',
      'INSTALL',
      3,
      'X',
      'See [INSXTALL][INSTALL] now.\n\n[INSTALL]: ./INSTALL.md\n',
    ],
    [
      'at the end of a shortcut reference',
      'See [INSTALL] now.\n\n[INSTALL]: ./INSTALL.md\n',
      'INSTALL',
      7,
      ' guide',
      'See [INSTALL guide][INSTALL] now.\n\n[INSTALL]: ./INSTALL.md\n',
    ],
    [
      'inside a full reference, whose label stays as it is',
      '* read [the guide][g] first\n* then *more*\n\n[g]: ./g.md\n',
      'guide',
      1,
      'X',
      '* read [the gXuide][g] first\n* then *more*\n\n[g]: ./g.md\n',
    ],
    [
      'inside code in a collapsed reference in a list item',
      '- use [`buffer.isUtf8()`][] here\n- two\n\n[`buffer.isUtf8()`]: https://n.org/b\n',
      'isUtf8',
      6,
      'X',
      '- use [`buffer.isUtf8X()`][`buffer.isUtf8()`] here\n- two\n\n[`buffer.isUtf8()`]: https://n.org/b\n',
    ],
    [
      'after a collapsed reference, outside it',
      'See [INSTALL][] now.\n\n[INSTALL]: ./INSTALL.md\n',
      ' now',
      4,
      ' here',
      'See [INSTALL][] now here.\n\n[INSTALL]: ./INSTALL.md\n',
    ],
  ])('typing %s', async (_name, markdown, word, at, typed, expected) => {
    const s = await open(markdown);
    const block = s.block(0);
    focus(block);
    const node = nodeWith(block, word);
    typeInto(block, node, typed, node.data.indexOf(word) + at);
    expect(commitBlock(stateFor(s.body), block)).toBe(true);
    expect(s.text()).toBe(expected);
  });

  it('a reference link whose text was typed over keeps its label', async () => {
    const s = await open('Read [CONTRIBUTING] first.\n\n[CONTRIBUTING]: ./CONTRIBUTING.md\n');
    const block = s.block(0);
    focus(block);
    const node = nodeWith(block, 'CONTRIBUTING');
    node.data = 'the rules';
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    expect(commitBlock(stateFor(s.body), block)).toBe(true);
    expect(s.text()).toBe('Read [the rules][CONTRIBUTING] first.\n\n[CONTRIBUTING]: ./CONTRIBUTING.md\n');
  });

  it('an edit that cannot be placed in the source is refused, the tab kept unsaved', async () => {
    const s = await open('Run `make` now\n');
    const block = s.block(0);
    focus(block);
    typeInto(block, nodeWith(block, 'make'), '`');
    expect(commitBlock(stateFor(s.body), block)).toBe(false);
    expect(s.text()).toBe('Run `make` now\n');
    expect(useAppStore.getState().tabs[0].docDirty).toBe(true);
  });
});

describe('structural edits write only the new separators', () => {
  it.each<[string, string, number, string, number | 'end', string, string]>([
    [
      'Enter at the end of a setext heading followed by its paragraph',
      'Title\n=====\nPara here\n',
      0,
      'Title',
      'end',
      'new',
      'Title\n=====\n\nnew\n\nPara here\n',
    ],
    [
      'Enter in the middle of a setext heading',
      'Title\n=====\n\nPara\n',
      0,
      'Title',
      2,
      'x',
      'Ti\n=====\n\nxtle\n\nPara\n',
    ],
    [
      'Enter at the end of a task item with sub-items',
      '- [ ] task\n  - sub1\n  - sub2\n- [x] done\n',
      0,
      'task',
      'end',
      'zq',
      '- [ ] task\n- [ ] zq\n  - sub1\n  - sub2\n- [x] done\n',
    ],
    [
      'Enter in an asterisk list with bare addresses',
      '* see https://a.org\n* two https://b.org\n',
      0,
      'https://b.org',
      'end',
      'three',
      '* see https://a.org\n* two https://b.org\n* three\n',
    ],
    [
      'Enter at the end of a link in a list of links',
      'Intro words.\n\n- [First link](#first)\n- [Second link](#second)\n- [Third link](#third)\n',
      1,
      'Second link',
      'end',
      'zq14',
      'Intro words.\n\n- [First link](#first)\n- [Second link](#second)\n- zq14\n- [Third link](#third)\n',
    ],
    [
      'Enter in the middle of a link',
      '- [Second link](#second)\n',
      0,
      'Second link',
      3,
      'x',
      '- [Sec](#second)\n- [xond link](#second)\n',
    ],
    [
      'Enter at the end of a task parent with task sub-items',
      '* [ ] parent\n    * [ ] sub\n* [ ] other\n',
      0,
      'parent',
      'end',
      'zq12',
      '* [ ] parent\n* [ ] zq12\n    * [ ] sub\n* [ ] other\n',
    ],
    ['Enter in a numbered list', '1) one\n2) two\n', 0, 'one', 'end', 'x', '1) one\n2) x\n2) two\n'],
    ['Enter inside bold', 'say **bold text** here\n', 0, 'bold text', 4, 'x', 'say **bold**\n\n**xtext** here\n'],
    ['Enter inside inline code', 'Run `make all` now\n', 0, 'make all', 4, 'x', 'Run `make`\n\n`xall` now\n'],
    ['Enter in a closed heading', '## Title ##\n', 0, 'Title', 'end', 'x', '## Title ##\n\nx\n'],
    ['Enter in a quote', '> one\n> two\n', 0, 'one', 'end', 'x', '> one\n>\n> x\n> two\n'],
    [
      'Enter at the end of an item of a list indented as a whole',
      'Intro\n\n  * Improve tracking\n  * Update dependencies\n',
      1,
      'tracking',
      'end',
      'zq15',
      'Intro\n\n  * Improve tracking\n  * zq15\n  * Update dependencies\n',
    ],
    [
      'Enter mid-paragraph above an indented bare address',
      'Getting involved guide:\n  https://www.freedesktop.org/wiki/GettingInvolved/\n',
      0,
      'Getting',
      4,
      'zq53',
      'Gett\n\nzq53ing involved guide:\n  https://www.freedesktop.org/wiki/GettingInvolved/\n',
    ],
    [
      'Enter at the end of a setext heading above an indented list',
      '2.20.3 / 2019-10-11\n==================\n\n  * Support Node.js 0.10\n',
      0,
      '2019-10-11',
      'end',
      'zq16',
      '2.20.3 / 2019-10-11\n==================\n\nzq16\n\n  * Support Node.js 0.10\n',
    ],
    ['Enter in a CRLF paragraph', 'ab\r\ncd\r\n', 0, 'ab', 'end', 'x', 'ab\r\n\r\nxcd\r\n'],
    // The fence ends the paragraph's second part as it ended the paragraph: no blank line goes in.
    [
      'Enter mid-paragraph above a fence that follows it directly',
      'For example:\n```js\n{}\n```\n',
      0,
      'example',
      3,
      'zq55',
      'For exa\n\nzq55mple:\n```js\n{}\n```\n',
    ],
    [
      'Enter at the end of a paragraph above a fence',
      'Intro:\n```\ncode\n```\n',
      0,
      'Intro:',
      'end',
      'x',
      'Intro:\n\nx\n```\ncode\n```\n',
    ],
  ])('%s', async (_name, markdown, index, word, at, typed, expected) => {
    const s = await open(markdown);
    const block = s.block(index);
    focus(block);
    const node = nodeWith(block, word);
    caretAt(node, node.data.indexOf(word) + (at === 'end' ? word.length : at));
    expect(press(block, 'Enter').defaultPrevented).toBe(true);
    await s.render();
    // The caret went into the new block or item: its placeholder is replaced by the typing.
    const selection = document.getSelection()!;
    const range = selection.getRangeAt(0);
    const target = range.startContainer as Text;
    const holder =
      target.nodeType === 3
        ? target
        : (textNodes(target).find((t) => t.data.includes('\u00a0')) ??
          (document.createTreeWalker(target, 4).nextNode() as Text));
    const fresh = holder.parentElement!.closest('[data-editable]') as HTMLElement;
    focus(fresh);
    const start = range.startContainer === holder ? range.startOffset : 0;
    const end = holder.data.startsWith('\u00a0', start) ? start + 1 : start;
    holder.data = holder.data.slice(0, start) + typed + holder.data.slice(end);
    fresh.dispatchEvent(new InputEvent('input', { bubbles: true }));
    commitBlock(stateFor(s.body), fresh);
    expect(s.text()).toBe(expected);
  });

  it.each<[string, string, string, boolean, string]>([
    [
      'Tab under the item before',
      '* one https://a.org\n* two\n* three\n',
      'two',
      false,
      '* one https://a.org\n  * two\n* three\n',
    ],
    ['Tab in a numbered list', '1. one\n2. two\n', 'two', false, '1. one\n   2. two\n'],
    ['Shift+Tab of a last sub-item', '* one\n  * two\n* three\n', 'two', true, '* one\n* two\n* three\n'],
    [
      'Shift+Tab of a sub-item with sub-items after it',
      '- one\n  - two\n  - more\n- three\n',
      'two',
      true,
      '- one\n  - more\n- two\n- three\n',
    ],
  ])('%s', async (_name, markdown, word, shiftKey, expected) => {
    const s = await open(markdown);
    const block = s.block(0);
    focus(block);
    caretAt(nodeWith(block, word), 1);
    press(block, 'Tab', shiftKey);
    expect(s.text()).toBe(expected);
  });

  it('typing in a fenced code block keeps its fences as written', async () => {
    expect(await typeAfter('~~~~ js title=x\nlet a = 1;\n~~~~\n', 0, '1', '2')).toBe(
      '~~~~ js title=x\nlet a = 12;\n~~~~\n',
    );
    expect(await typeAfter('Text\n\n```\nopen to the end', 1, 'end', '!')).toBe('Text\n\n```\nopen to the end!');
  });

  it('an empty block made by Enter and left leaves the file as it was', async () => {
    const markdown = 'Title\n=====\nPara here\n';
    const s = await open(markdown);
    const block = s.block(0);
    focus(block);
    caretAt(nodeWith(block, 'Title'), 5);
    press(block, 'Enter');
    expect(s.text()).toBe('Title\n=====\n\n\u00a0\n\nPara here\n');
    await s.render();
    flushPendingEdit(s.tabId);
    expect(s.text()).toBe(markdown);
  });

  it('a task box clicked in a list with bare addresses changes only its box', async () => {
    const s = await open('* [ ] a https://x.org\n* [ ] b\n');
    const block = s.block(0);
    const box = block.querySelectorAll('input')[1];
    box.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    expect(s.text()).toBe('* [ ] a https://x.org\n* [x] b\n');
  });

  it.each<[string, string, number, string, string]>([
    ['two paragraphs', 'First para.\n\nSecond para.\n', 0, 'First para.', 'First para.Second para.\n'],
    [
      'a setext heading and the paragraph under it, CRLF',
      'Floating Tooltip\r\n==============\r\n\r\nA tooltip.\r\n',
      0,
      'Floating Tooltip',
      'Floating TooltipA tooltip.\r\n==============\r\n',
    ],
    ['a paragraph and a list after it: left to the list', 'Intro\n\n- one\n', 0, 'Intro', 'Intro\n\n- one\n'],
  ])(
    'Delete at the end of %s joins as Backspace at the next start does',
    async (_name, markdown, index, word, expected) => {
      const s = await open(markdown);
      const block = s.block(index);
      block.focus();
      focus(block);
      const node = nodeWith(block, word);
      caretAt(node, node.data.indexOf(word) + word.length);
      const joins = expected !== markdown;
      expect(press(block, 'Delete').defaultPrevented).toBe(joins);
      expect(s.text()).toBe(expected);
      if (!joins) return;
      await s.render();
      const at = document.getSelection()!.getRangeAt(0);
      expect(caretOffsetIn(s.block(index), at.startContainer, at.startOffset)).toBe(word.length);
    },
  );

  it('Backspace joining two items writes the join only', async () => {
    const s = await open('* a https://x.org\n* b\n* c\n');
    const block = s.block(0);
    focus(block);
    const [first, second] = Array.from(block.querySelectorAll('li'));
    while (second.firstChild) first.appendChild(second.firstChild);
    second.remove();
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    commitBlock(stateFor(s.body), block);
    expect(s.text()).toBe('* a https://x.orgb\n* c\n');
  });

  it('lines pasted into an item, which the web view puts as items inside it, are written as items after it', async () => {
    const s = await open('1. **Testing**: when testing:\n   * Use isolated environments.\n   * Do not test live.\n');
    const block = s.block(0);
    focus(block);
    const item = Array.from(block.querySelectorAll('li')).find(
      (li) => li.textContent === 'Use isolated environments.',
    )!;
    for (const line of ['first pasted line', 'second pasted line']) {
      const pasted = document.createElement('li');
      pasted.textContent = line;
      item.appendChild(pasted);
    }
    block.dispatchEvent(new InputEvent('input', { bubbles: true }));
    expect(commitBlock(stateFor(s.body), block)).toBe(true);
    expect(s.text()).toBe(
      '1. **Testing**: when testing:\n   * Use isolated environments.\n   * first pasted line\n   * second pasted line\n   * Do not test live.\n',
    );
  });
});

describe('formats and links change only the selected text', () => {
  it.each<[string, string, string, (range: Range, block: HTMLElement) => void, string]>([
    [
      'bold in a paragraph with underscore emphasis and a bare address',
      '_keep_ this word https://a.org\n',
      'word',
      (range, block) => void toggleInlineFormat(range, 'strong', block),
      '_keep_ this **word** https://a.org\n',
    ],
    [
      'code in an asterisk list',
      '* run make\n* https://a.org\n',
      'make',
      (range, block) => void toggleInlineFormat(range, 'code', block),
      '* run `make`\n* https://a.org\n',
    ],
    [
      'a link in a setext heading',
      'See docs\n===\n',
      'docs',
      (range, block) => void applyLink(range, 'https://e.com', block),
      'See [docs](https://e.com)\n===\n',
    ],
    [
      'bold in a paragraph with a bare address on another line',
      'SFD files (from\nFontForge - http://fontforge.sf.net/) and in compiled form\n',
      'compiled',
      (range, block) => void toggleInlineFormat(range, 'strong', block),
      'SFD files (from\nFontForge - http://fontforge.sf.net/) and in **compiled** form\n',
    ],
    [
      'italic in an item of a list indented as a whole',
      '  * use current node\n  * Fix types (#804)\n',
      'current',
      (range, block) => void toggleInlineFormat(range, 'em', block),
      '  * use *current* node\n  * Fix types (#804)\n',
    ],
    [
      'inline code in a paragraph above an indented bare address',
      'Please report bugs here:\n  https://gitlab.freedesktop.org/xdg/shared-mime-info/issues\n',
      'report',
      (range, block) => void toggleInlineFormat(range, 'code', block),
      'Please `report` bugs here:\n  https://gitlab.freedesktop.org/xdg/shared-mime-info/issues\n',
    ],
    [
      'bold taken off one word of two',
      'a **b c** d\n',
      'c',
      (range, block) => void toggleInlineFormat(range, 'strong', block),
      'a **b** c d\n',
    ],
  ])('%s', async (_name, markdown, word, apply, expected) => {
    const s = await open(markdown);
    const block = s.block(0);
    focus(block);
    const node = nodeWith(block, word);
    const range = document.createRange();
    range.setStart(node, node.data.indexOf(word));
    range.setEnd(node, node.data.indexOf(word) + word.length);
    apply(range, block);
    commitBlock(stateFor(s.body), block);
    expect(s.text()).toBe(expected);
  });
});

it('a click on a link of another block puts the caret into that block', async () => {
  const s = await open('First block\n\n- [a link](https://e.com)\n- two\n');
  const first = s.block(0);
  focus(first);
  caretAt(nodeWith(first, 'First'), 2);
  const link = s.block(1).querySelector('a')!;
  const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
  link.dispatchEvent(click);
  expect(click.defaultPrevented).toBe(true);
  const selection = document.getSelection()!;
  expect(s.block(1).contains(selection.getRangeAt(0).startContainer)).toBe(true);
});

it('a click made while a format is on its way to the page keeps the caret where it was clicked', async () => {
  const s = await open('- one two\n- three four\n');
  const list = s.block(0);
  list.focus();
  focus(list);
  const first = nodeWith(list, 'two');
  const range = document.createRange();
  range.setStart(first, first.data.indexOf('two'));
  range.setEnd(first, first.data.indexOf('two') + 3);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(range);
  const bold = new KeyboardEvent('keydown', { key: 'b', ctrlKey: true, bubbles: true, cancelable: true });
  list.dispatchEvent(bold);
  expect(s.text()).toBe('- one **two**\n- three four\n');
  // Before the render of the bold text lands, the user clicks into the other item.
  const other = nodeWith(list, 'three');
  caretAt(other, 'three'.length);
  other.parentElement!.dispatchEvent(
    new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, detail: 1 }),
  );
  await s.render();
  const selection = document.getSelection()!;
  expect(selection.isCollapsed).toBe(true);
  const at = selection.getRangeAt(0);
  expect(at.startContainer.textContent).toContain('three');
  expect(at.startOffset).toBe(at.startContainer.textContent!.indexOf('three') + 'three'.length);
});

it('after a question that leaves the page as it was, the caret is back where the typing was', async () => {
  const s = await open('First paragraph.\n\nSecond one.\n');
  const block = s.block(0);
  block.focus();
  focus(block);
  typeInto(block, nodeWith(block, 'paragraph.'), ' zq', 'First paragraph'.length);
  const answer = appConfirm({ title: 'Unsaved Changes', message: 'Close it?', confirmLabel: 'Discard & Close' });
  // The question's button takes the focus; the block commits its typing and is drawn anew.
  const button = document.createElement('button');
  document.body.appendChild(button);
  button.focus();
  block.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: button }));
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(s.text()).toBe('First paragraph zq.\n\nSecond one.\n');
  await s.render();
  // Nothing outside a modal question takes the focus while it shows.
  button.focus();
  button.remove();
  confirmModalController.resolve(false);
  expect(await answer).toBe(false);
  await new Promise((resolve) => setTimeout(resolve, 0));
  const drawn = s.block(0);
  expect(document.activeElement).toBe(drawn);
  const at = document.getSelection()!.getRangeAt(0);
  expect(caretOffsetIn(drawn, at.startContainer, at.startOffset)).toBe('First paragraph zq'.length);
});

describe('a file changed on disk under a clean tab: the caret stays in its words', () => {
  it.each<[string, string, number, string, string, string]>([
    // name, text, block, caret after, text on disk, the words the caret must follow
    [
      'text changed before the caret in its own block',
      'A class to perform.\nUseful in digest cycles.\n',
      0,
      'Useful in',
      'A CLASS (outside edit) to perform.\nUseful in digest cycles.\n',
      'Useful in',
    ],
    [
      'a paragraph added above its block',
      'First.\n\nSecond here.\n',
      1,
      'Second',
      'New one.\n\nFirst.\n\nSecond here.\n',
      'Second',
    ],
    ['text changed after the caret', 'Keep this. Then more.\n', 0, 'Keep', 'Keep this. Then much more text.\n', 'Keep'],
  ])('%s', async (_name, markdown, index, after, onDisk, follows) => {
    const s = await open(markdown);
    const block = s.block(index);
    block.focus();
    focus(block);
    const node = nodeWith(block, after);
    caretAt(node, node.data.indexOf(after) + after.length);
    keepCaretAcrossNewText(s.tabId, onDisk);
    useAppStore.getState().updateDocTabMarkdown(s.tabId, onDisk);
    await s.render();
    const at = document.getSelection()!.getRangeAt(0);
    const holder = editableBlockOfNode(at.startContainer)!;
    const before = caretOffsetIn(holder, at.startContainer, at.startOffset);
    expect((holder.textContent ?? '').slice(0, before).endsWith(follows)).toBe(true);
  });
});

it.each<['undo' | 'redo', { key: string; shiftKey?: boolean }]>([
  ['undo', { key: 'z' }],
  ['redo', { key: 'z', shiftKey: true }],
  ['redo', { key: 'y' }],
])(
  '%s by its Ctrl key over typing not yet written back runs the web view’s own history in the block',
  async (command, keys) => {
    const s = await open('Some words here.\n');
    const block = s.block(0);
    block.focus();
    focus(block);
    typeInto(block, nodeWith(block, 'words'), ' zq', 'Some words'.length);
    const history = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { value: history, configurable: true });
    try {
      const event = new KeyboardEvent('keydown', { ...keys, ctrlKey: true, bubbles: true, cancelable: true });
      block.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    } finally {
      delete (document as { execCommand?: unknown }).execCommand;
    }
    expect(history).toHaveBeenCalledWith(command);
    // The text is not touched: the typing is still the block's own.
    expect(s.text()).toBe('Some words here.\n');
  },
);

it('a redo after the web view undid all the typing in the block is its history’s too', async () => {
  const s = await open('Some words here.\n');
  const block = s.block(0);
  block.focus();
  focus(block);
  const node = nodeWith(block, 'words');
  typeInto(block, node, ' zq', 'Some words'.length);
  // The web view's undo took the typing out again: the block reads as its source.
  node.data = node.data.replace(' zq', '');
  block.dispatchEvent(new InputEvent('input', { bubbles: true }));
  const history = vi.fn(() => true);
  Object.defineProperty(document, 'execCommand', { value: history, configurable: true });
  Object.defineProperty(document, 'queryCommandEnabled', { value: () => true, configurable: true });
  try {
    block.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', ctrlKey: true, bubbles: true, cancelable: true }));
  } finally {
    delete (document as { execCommand?: unknown }).execCommand;
    delete (document as { queryCommandEnabled?: unknown }).queryCommandEnabled;
  }
  expect(history).toHaveBeenCalledWith('redo');
});
