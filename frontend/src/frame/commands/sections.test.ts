import { describe, expect, it } from 'vitest';
import { appendText, listSections, replaceSectionText } from './sections';

const doc = [
  '# Title',
  '',
  'intro',
  '',
  '## Introduction',
  'old',
  '',
  '### Deeper',
  'deep',
  '',
  '## End ##',
  'last',
].join('\n');

describe('listSections', () => {
  it('finds headings, nests sub-sections and strips closing hashes', () => {
    expect(listSections(doc).map(({ text, level, start, end }) => [text, level, start, end])).toEqual([
      ['Title', 1, 0, 12],
      ['Introduction', 2, 4, 10],
      ['Deeper', 3, 7, 10],
      ['End', 2, 10, 12],
    ]);
  });

  it.each([
    ['a fenced heading with backticks', '```\n# not\n```\n# yes'],
    ['a fenced heading with tildes', '~~~md\n# not\n~~~\n# yes'],
    ['no blank after the hashes', '#not\n# yes'],
    ['seven hashes', '####### not\n# yes'],
  ])('skips %s', (_name, text) => {
    expect(listSections(text).map((s) => s.text)).toEqual(['yes']);
  });
});

describe('replaceSectionText', () => {
  it('replaces a middle section with one blank line on each side', () => {
    const result = replaceSectionText(doc, 'intro', '## Intro\nnew\n\n\n');
    expect(result).toEqual({ ok: true, md: '# Title\n\nintro\n\n## Intro\nnew\n\n## End ##\nlast' });
  });

  it('replaces the last section without a trailing blank line', () => {
    expect(replaceSectionText(doc, 'End', '## End\nfresh\n')).toMatchObject({ ok: true });
    const md = (replaceSectionText(doc, 'End', '## End\nfresh\n') as { md: string }).md;
    expect(md.endsWith('deep\n\n## End\nfresh')).toBe(true);
  });

  it('keeps the CRLF line breaks of a file, also when appending', () => {
    const crlf = (text: string) => text.replace(/\n/g, '\r\n');
    expect(replaceSectionText(crlf(doc), 'intro', '## Intro\nnew\n\n\n')).toEqual({
      ok: true,
      md: crlf('# Title\n\nintro\n\n## Intro\nnew\n\n## End ##\nlast'),
    });
    expect(appendText(crlf('# A\n\ntext\n\n'), 'more\nlines\n')).toBe(crlf('# A\n\ntext\n\nmore\nlines\n'));
  });

  it('prefers an exact title over partial ones', () => {
    const md = '# A\n\n## Intro\nx\n\n## Introduction\ny';
    expect(replaceSectionText(md, 'Intro', '## Intro\nz')).toEqual({
      ok: true,
      md: '# A\n\n## Intro\nz\n\n## Introduction\ny',
    });
  });

  it.each([
    ['plain text', 'no headings here', 'x', 'the document has no headings — use kova.core.setDocContent'],
    ['a missing title', '# A\n## B', 'Zed', 'no section titled "Zed". Sections: A | B'],
    [
      'a title found twice',
      '# Notes\n## Step\n## Step',
      'Step',
      '"Step" matches 2 sections (Step | Step) — use the exact unique title',
    ],
  ])('refuses %s and changes nothing', (_name, md, heading, error) => {
    expect(replaceSectionText(md, heading, 'new')).toEqual({ ok: false, error });
  });
});

describe('appendText', () => {
  it('leaves exactly one blank line between the old text and the content', () => {
    expect(appendText('old\n\n\n', 'new\n\n')).toBe('old\n\nnew\n');
  });
});
