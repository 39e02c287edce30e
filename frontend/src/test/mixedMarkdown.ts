// A long note with every kind of Markdown block that can run on over blank lines, for tests.

export function mixedDocument(sections: number): string {
  const parts: string[] = [];
  for (let i = 0; i < sections; i++) {
    parts.push(
      `## Section ${i}`,
      '',
      `Text ${i} with **bold**, *emphasis*, \`code\` and a [link](https://example.com/${i}).`,
      'A second line of the same paragraph.',
      '',
      '- item one',
      '- item two',
      '',
      '  still the second item, loose',
      '',
      `${i}. ordered`,
      '',
      '> quoted',
      'lazy line',
      '',
      '```js',
      `const value = ${i};`,
      '',
      'const after = "a blank line inside";',
      '```',
      '',
      '| a | b |',
      '|---|---|',
      `| ${i} | x |`,
      '',
      '<div>',
      '',
      'html block',
      '</div>',
      '',
      '    indented code',
      '',
      '',
      '    more of it',
      '',
    );
  }
  return parts.join('\n');
}
