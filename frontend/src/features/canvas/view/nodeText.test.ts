import { describe, expect, it } from 'vitest';
import { formatInline, formatNodeText, isRichNodeText } from './nodeText';

describe('node text', () => {
  it('formats one line and escapes markup', () => {
    expect(formatInline('**b** *i* `c` <x> & y')).toBe(
      '<strong>b</strong> <em>i</em> <code>c</code> &lt;x&gt; &amp; y',
    );
    expect(formatInline('[doc](notes.md)')).toBe('doc');
    expect(formatInline('[site](https://a.b/"onmouseover="x)')).toBe(
      '<a href="https://a.b/&quot;onmouseover=&quot;x" target="_blank" rel="noopener noreferrer">site</a>',
    );
  });

  it('formats blocks: lines, lists, headings and tables', () => {
    expect(formatNodeText('one\ntwo')).toBe('<div>one</div><div>two</div>');
    expect(formatNodeText('- a\n\n- b')).toBe('<ul><li>a</li></ul><ul><li>b</li></ul>');
    expect(formatNodeText('#### four\n## two')).toBe('<div>#### four</div><div class="qn-md-h qn-md-h2">two</div>');
    expect(formatNodeText('1. x\n- y')).toBe('<ol><li>x</li></ol><ul><li>y</li></ul>');
    expect(formatNodeText('a | b\n---|---\n1 | 2 | 3')).toBe(
      '<table class="qn-canvas-table"><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>',
    );
  });

  it('tells rich text', () => {
    expect(['a\nb', '# h', '- item', '12. x', 'plain', '#tag'].map(isRichNodeText)).toEqual([
      true,
      true,
      true,
      true,
      false,
      false,
    ]);
  });
});
