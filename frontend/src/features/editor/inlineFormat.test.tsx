import { describe, expect, it } from 'vitest';
import {
  expandRangeToWords,
  rangeHasFormat,
  splitRangeByBlock,
  toggleInlineFormat,
  trimRangeWhitespace,
} from './inlineFormat';
import { serializeBlock } from './serializer';

function block(html: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = html;
  document.body.appendChild(host);
  return host.firstElementChild as HTMLElement;
}

function rangeOver(el: Element, text: string): Range {
  const walker = document.createTreeWalker(el, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const at = (n as Text).data.indexOf(text);
    if (at >= 0) {
      const r = document.createRange();
      r.setStart(n, at);
      r.setEnd(n, at + text.length);
      return r;
    }
  }
  throw new Error(`no ${text}`);
}

describe('toggleInlineFormat', () => {
  it('wraps a selection and unwraps it again', () => {
    const p = block('<p data-editable="1">one two three</p>');
    const on = toggleInlineFormat(rangeOver(p, 'two'), 'strong', p)!;
    expect(p.innerHTML).toBe('one <strong>two</strong> three');
    toggleInlineFormat(on, 'strong', p);
    expect(p.innerHTML).toBe('one two three');
  });

  it('splits a formatted run around the part taken out', () => {
    const p = block('<p data-editable="1"><em>alpha beta gamma</em></p>');
    toggleInlineFormat(rangeOver(p, 'beta'), 'em', p);
    expect(p.innerHTML).toBe('<em>alpha </em>beta<em> gamma</em>');
  });

  it('merges neighbours but never a find-bar mark', () => {
    const p = block('<p data-editable="1"><mark>a</mark>b<mark data-search="1">c</mark></p>');
    toggleInlineFormat(rangeOver(p, 'b'), 'mark', p);
    expect(p.innerHTML).toBe('<mark>ab</mark><mark data-search="1">c</mark>');
    expect(serializeBlock(p, 'paragraph').md).toBe('==ab==c');
  });

  it('a collapsed range does nothing', () => {
    const p = block('<p data-editable="1">x</p>');
    const r = document.createRange();
    r.setStart(p.firstChild!, 0);
    expect(toggleInlineFormat(r, 'em', p)).toBeNull();
  });
});

describe('reading highlighter ranges', () => {
  it('widens a part of a word to the word and trims blanks', () => {
    const p = block('<p data-editable="1">say don\'t stop</p>');
    const r = document.createRange();
    r.setStart(p.firstChild!, 5);
    r.setEnd(p.firstChild!, 6);
    const word = expandRangeToWords(trimRangeWhitespace(r)!, p);
    expect(word.toString()).toBe("don't");
  });

  it('a range of blanks is nothing', () => {
    const p = block('<p data-editable="1">a   b</p>');
    const r = document.createRange();
    r.setStart(p.firstChild!, 1);
    r.setEnd(p.firstChild!, 4);
    expect(trimRangeWhitespace(r)).toBeNull();
  });

  it('cuts a selection over two paragraphs in two, and a search mark is no highlight', () => {
    const host = block(
      '<div><p data-editable="1">one <mark data-search="1">two</mark></p><p data-editable="1">three</p></div>',
    );
    const r = document.createRange();
    r.setStart(host.querySelector('mark')!.firstChild!, 0);
    r.setEnd(host.querySelectorAll('p')[1].firstChild!, 5);
    const pieces = splitRangeByBlock(r);
    expect(pieces.map((p) => p.toString())).toEqual(['two', 'three']);
    expect(rangeHasFormat(pieces[0], 'mark', host.querySelector('p')!)).toBe(false);
  });
});
