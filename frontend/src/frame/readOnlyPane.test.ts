import { describe, expect, it } from 'vitest';
import { markMatches, nextMatchOf, previousMatchOf } from './readOnlyPane';

describe('markMatches', () => {
  it('marks only visible text, never attribute values', () => {
    const { html, count } = markMatches('<p class="note">a note</p>', 'note');
    expect(count).toBe(1);
    expect(html).toBe('<p class="note">a <mark class="ro-search-hl" data-ro-search="1">note</mark></p>');
  });

  it('matches the text as it reads, not the references of the HTML', () => {
    expect(markMatches('<p>if a &#x3C; b</p>', '3c')).toEqual({ html: '<p>if a &#x3C; b</p>', count: 0 });
    expect(markMatches('<p>if a &#x3C; b</p>', 'a < b').html).toBe(
      '<p>if <mark class="ro-search-hl" data-ro-search="1">a &#x3C; b</mark></p>',
    );
  });

  it('takes regular-expression characters literally and ignores case', () => {
    expect(markMatches('<p>a.b axb A.B</p>', 'a.b').count).toBe(2);
  });

  it('finds traditional and simplified forms alike', () => {
    expect(markMatches('<p>龍 and 龙</p>', '龙').count).toBe(2);
  });

  it('numbers the matches in document order', () => {
    const { html } = markMatches('<p>x</p><p>x x</p>', 'x');
    expect([...html.matchAll(/data-ro-search="(\d)"/g)].map((m) => m[1])).toEqual(['1', '2', '3']);
  });
});

describe('match stepping', () => {
  it('wraps around both ways', () => {
    expect(nextMatchOf(3, 3)).toBe(1);
    expect(previousMatchOf(1, 3)).toBe(3);
    expect(nextMatchOf(0, 0)).toBe(0);
  });
});
