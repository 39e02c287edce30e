// The gated e-mail literal must leave every parse as it was: trees compared with the library's own
// chain, positions included, over addresses in every place the parser reads text.
import { describe, expect, test } from 'vitest';
import { unified } from 'unified';
import remarkParse from 'remark-parse';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { emailLiteralGate, emailLiteralStarts } from './emailLiteralGate';

const plain = unified().use(remarkParse).use(remarkGfm).use(remarkMath).freeze();
const gated = unified().use(remarkParse).use(remarkGfm).use(emailLiteralGate).use(remarkMath).freeze();

const cases: [string, string][] = [
  ['prose', 'Write to a.b-c+d@example.com today, or to x@y.org.'],
  ['first in the text', 'me@example.com'],
  ['after a byte-order mark', '\uFEFFme@example.com and you@example.com'],
  ['a list, a quote, a heading', '- a@b.co\n- [x] c@d.co\n\n> e@f.co\n> g@h.co\n\n# i@j.co'],
  ['table cells', '| a | b |\n| - | - |\n| c@d.co | e@f.co|\n|g@h.co|x|'],
  ['emphasis round it', '_a@b.co_ *c@d.co* **e@f.co** ~~g@h.co~~'],
  ['escapes and references', '\\_a@b.co &amp;c@d.co x&#64;e.co &commat;f.co \\@g.co'],
  ['links, code and math', '[a@b.co](u) [c@d.co] `e@f.co` $g@h.co$ <i@j.co> [[k@l.co]]'],
  ['slashes and schemes', 'path/a@b.co mailto:c@d.co xmpp:e@f.co/res www.g.co/h@i.co https://j.co/k@l.co'],
  ['not addresses', '@b.co a@ a.@b.co a@b.co. a@b_c.d a@b-.co a@b.c_ a@@b.co a@b@c.co'],
  ['tabs and indentation', '\ta@b.co\n-\tc@d.co\n  e@f.co\n\n    g@h.co'],
  ['line endings', 'a\r\nb@c.co\r\n\r\nd\n\re@f.co'],
  ['letters beyond ASCII', 'ä@b.co über.a@b.co 東京a@b.co a@bü.co'],
  ['footnotes and definitions', 'x[^1]\n\n[^1]: a@b.co\n\n[r]: <c@d.co> "e@f.co"'],
  ['raw HTML', '<div>a@b.co</div>\n\n<b>c@d.co</b> e@f.co'],
];

function sameTree(text: string) {
  expect(gated.parse(text)).toEqual(plain.parse(text));
}

describe('the e-mail literal tried only where it can match', () => {
  test.each(cases)('%s', (_name, text) => sameTree(text));

  test('mixed texts of the characters addresses are made of', () => {
    // A fixed sequence of short texts, so that a failure names the same text each run.
    const pieces = [
      'a',
      'b.c',
      '@',
      '_',
      '-',
      '+',
      '.',
      '/',
      '\\',
      '*',
      '`',
      '[',
      ']',
      '(',
      ')',
      '<',
      '>',
      '&#64;',
      ':',
      ' ',
      '\n',
      '\t',
      '|',
      '~',
      '$',
      'www.',
      'http://',
      '- ',
      '> ',
      '1. ',
      'é',
    ];
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let i = 0; i < 1500; i++) {
      let text = '';
      const length = 2 + (next() % 14);
      for (let j = 0; j < length; j++) text += pieces[next() % pieces.length];
      sameTree(text);
    }
  });

  test('an address still becomes a link', () => {
    const tree = gated.parse('Mail a.b@example.com now.') as unknown as {
      children: { children: { type: string; url?: string }[] }[];
    };
    expect(tree.children[0].children.find((node) => node.type === 'link')?.url).toBe('mailto:a.b@example.com');
  });

  test('an address may begin only where a run of its characters reaches an "@"', () => {
    expect(Array.from(emailLiteralStarts('x a.b@c y@@'))).toEqual([0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0]);
    expect(Array.from(emailLiteralStarts('\uFEFFa@b'))).toEqual([1, 0, 0, 0]);
  });
});
