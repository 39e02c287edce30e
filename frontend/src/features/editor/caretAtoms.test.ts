// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { keepCaretOutOfAtoms } from './caret';

describe('a caret the web view put inside content edited whole', () => {
  it('moves to just after it, outside the link around it, so typing lands in the text', () => {
    document.body.innerHTML =
      '<p contenteditable="true">See <a href="https://x.test"><span contenteditable="false">notice</span></a></p>';
    const block = document.querySelector('p')!;
    const inside = block.querySelector('span')!.firstChild!;
    getSelection()!.collapse(inside, 3);
    keepCaretOutOfAtoms(block);
    const range = getSelection()!.getRangeAt(0);
    expect(block.querySelector('span')!.contains(range.startContainer)).toBe(false);
    expect(block.querySelector('a')!.contains(range.startContainer)).toBe(false);
  });

  it('leaves a caret in the text alone', () => {
    document.body.innerHTML = '<p contenteditable="true">plain text</p>';
    const block = document.querySelector('p')!;
    getSelection()!.collapse(block.firstChild!, 4);
    keepCaretOutOfAtoms(block);
    expect(getSelection()!.getRangeAt(0).startOffset).toBe(4);
  });
});
