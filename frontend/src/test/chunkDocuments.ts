// Documents whose chunks render alike alone and together only if the chunk renderer gets every
// document-wide rule right: for the chunk renderer's tests.

// Long enough that every blank line between two of them may cut the text.
export const filler = (n: number) => `Filler paragraph ${n} ${'with some words '.repeat(70)}\n\n`;
export const padded = (...parts: string[]) => parts.map((part, i) => filler(i) + part + '\n\n').join('') + filler(99);
// A tight bullet list long enough to be parsed in several parts.
export const longList = (
  count: number,
  item: (i: number) => string = (i) => `[member ${i}](https://example.invalid/${i})`,
) =>
  Array.from(
    { length: count },
    (_v, i) => `- ${item(i)} - **Name ${i}** <<name${i}@example.invalid>>\n  [see][ref] and ==mark== $x_${i}$\n`,
  ).join('');

export const chunkDocuments: [string, string][] = [
  ['headings with the same text', padded('# Intro', '## Intro', '### !!!', '# Intro')],
  ['task lists', padded('- [ ] one\n- [x] two', '1. [ ] three\n\n   more', '- [x] four')],
  [
    'link references defined later',
    padded('See [the site] and [Other][o].', '[the site]: https://example.invalid/a\n[o]: /b "T"'),
  ],
  [
    'definitions with CRLF line ends and a title on the next line',
    padded('See [crlf] and [t].\r\n', '[crlf]: /x\r\n', '[t]: /y\r\n  "Title"'),
  ],
  ['a definition on the last line', padded('Use [last].') + '[last]: /end'],
  ['a label defined twice', padded('[d]: /first', 'Use [d].', '[d]: /second\n\nAnd [d] again.')],
  ['a definition inside a quote', padded('Use [q].', '> [q]: /quoted')],
  [
    'a definition inside a quote, escaped characters in it',
    padded('Use [e] and [E2].', '> Quoted [e].\n>\n> [e]: <a&amp;b\\>c> "t \\"q\\" &copy;"\n> [e2]: /two'),
  ],
  ['a label defined in a quote, then at the top level', padded('> [d]: /quoted "In quote"', 'Use [d].', '[d]: /top')],
  [
    'a label defined at the top level, then in a quote',
    padded('[t]: /top', 'Use [t].', '> [t]: /quoted\n>\n> Quoted [t].'),
  ],
  [
    'a label defined twice in quotes alike',
    padded('> Use [o].\n>\n> [o]: /same', 'Between.', '> [o]: /same\n>\n> Again [o].'),
  ],
  ['a definition line inside a code block', padded('Use [c].', '```\n[c]: /not-a-definition\n```')],
  ['a definition line in code repeating a label', padded('See [x].', '[x]: /first', '```\n[x]: /second\n```')],
  ['a definition line in code, the definition later', padded('```\n[c]: /code\n```', 'Use [c].', '[c]: /real')],
  [
    'a definition line inside code, its label named only in code',
    padded('```\n[x]: 1\n```', 'Run it:\n\n```\nat [x]:1:1\n```', 'Text with [y].', '[y]: /y'),
  ],
  ['a definition after a no-break space', padded('See [n].', '[n]:\u00a0/nbsp')],
  [
    'a line in code that only looks like a definition, its label named elsewhere',
    padded("```js\nconst h = {\n[k.secret]: ['a', 'b'],\n};\n```", 'Set `[k.secret]` first.'),
  ],
  ['footnotes', padded('Text with a note[^1] and another[^b].', '[^1]: The note.', '[^b]: Second\n\n    continued.')],
  [
    'footnotes called from several chunks, one ending in code',
    padded(
      'One[^a] two[^b].',
      'Again[^a] and[^A].',
      '[^b]: B *note*',
      'Last[^b].',
      '[^a]: A note\nlazy\n\n    ```js\n    code\n    ```',
    ),
  ],
  [
    'a footnote defined before its calls, never called, holding tasks, or beside raw HTML',
    padded(
      '[^n-2]: early <b>raw</b>',
      'Use[^n-2] <i>raw</i>, [^u] and[^t].',
      '[^u]: unused',
      '[^t]: list\n\n    - [ ] task\n    - [x] done',
    ),
  ],
  ['a footnote that calls another', padded('a[^x]', '[^x]: see[^y]', '[^y]: y <b>raw</b>')],
  ['a footnote defined in a quote', padded('a[^q]', '> [^q]: quoted')],
  [
    'footnotes defined in list items, called around them',
    padded('a[^l] b[^m]', '- item[^m]\n\n  [^l]: in a list\n- [^m]: in another item', 'After[^l][^m].'),
  ],
  [
    'a footnote defined in a quote, then at the top level',
    padded('c[^r]', '> quoted[^r]\n>\n> [^r]: first, quoted', '[^r]: second, top level', 'Again[^r].'),
  ],
  [
    'a footnote defined at the top level, then in a quote',
    padded('d[^s]', '[^s]: first, top level', '> [^s]: second, quoted\n\nAgain[^s].'),
  ],
  ['a footnote definition line in code', padded('b[^c]', '```\n[^c]: code\n```')],
  [
    'a footnote definition line in code, the footnote defined too',
    padded('```\nText[^n]\n\n[^n]: in code\n```', 'Call[^n].', '[^n]: The note.'),
  ],
  ['a footnote defined twice', padded('c[^d]', '[^d]: one', '[^d]: two')],
  [
    'a footnote defined again, called around both and beside its first definition',
    padded(
      'c[^d] and [^e]',
      '[^d]: one\n\nAgain[^d].\n\n[^D]: same chunk',
      'Between[^d].',
      '[^d]: two\n\nAfter[^d].',
      '[^e]: e',
    ),
  ],
  ['math', padded('Inline $x^2$ and $$y$$ here.', '$$\nz = 1\n\n+ 2\n$$', 'Prices $5 and $6 stay.')],
  ['fences with blank lines', padded('```js\nlet a = 1;\n\nlet b = 2;\n```', '~~~~\n\nx\n\n~~~~')],
  ['an unclosed fence at the end', padded('```\nopen\n\nstill open')],
  [
    'raw HTML across blank lines',
    padded('<div class="box">\n\n*inside*\n\n</div>', '<!-- a\n\ncomment -->', '<b>bold</b> inline'),
  ],
  ['a loose list', padded('- a\n\n- b\n\n  continued\n\n- c')],
  ['code in a list item', padded('- item\n  ```\n  code\n\nafter', '```\nreal\n\nfence\n```')],
  [
    'an html block left open',
    padded('<pre>\none\n\ntwo\n</pre>', '<details>\n\n<summary>s</summary>\n\nbody\n\n</details>'),
  ],
  ['a long list', padded(longList(150), '[ref]: /defined-after')],
  [
    'a long list of tasks with nested items',
    padded(longList(120, (i) => `[${i % 2 ? 'x' : ' '}] task ${i}\n  - nested ${i}`)),
  ],
  ['a long list inside an HTML element', padded(`<details>\n\n<summary>s</summary>\n\n${longList(100)}\n</details>`)],
  ['a long list that turns loose at its end', padded(longList(100) + '\n- loose item\n')],
  [
    'a long list whose marker changes',
    padded(longList(60) + longList(60).replaceAll('\n- ', '\n* ').replace(/^- /, '* ')),
  ],
  ['a long list broken by rules', padded(longList(60) + '* * *\n' + longList(60) + '- - -\n' + longList(10))],
  ['a long list with lazy lines', padded(longList(100).replaceAll('\n  [see]', '\n[see]'))],
  ['a long list with a fence in an item', padded(longList(50) + '- code:\n  ```\n  x\n' + longList(50))],
];
