import { describe, expect, test } from 'vitest';
import { cjkVariantGroups, cjkVariantMap, escapeRegExp, variantSearchPattern } from './variantSearch';
import { htmlMatchCounter, markSearchMatches } from './searchMarks';
import { variantSearchRegExp } from './variantSearch';
import { buildVariantGroups } from '../../../vite-plugins/cjkVariantGroups.ts';

const marked = (text: string) => [...text.matchAll(/<mark[^>]*>([^<]*)<\/mark>/g)].map((m) => m[1]);

describe('the variant table', () => {
  const groups = cjkVariantGroups.split('|');

  test.each([
    '龍龙',
    '鶴鹤',
    '麥麦',
    '后後',
    '云雲',
    '发發髮',
    '係系繫',
    '只祇衹隻',
    '台檯臺颱',
    '复復複覆',
    '並併并幷',
    '乾干幹榦',
    '哩裏裡里',
    '面麪麫麵麺',
    '㓰划劃画畫畵',
  ])('holds the row %s', (row) => {
    expect(groups).toContain(row);
  });

  test('each character stands in one group, groups ordered by their first character, all in the BMP CJK blocks', () => {
    const all = groups.flatMap((g) => [...g]);
    expect(new Set(all).size).toBe(all.length);
    expect(groups.length).toBeGreaterThan(2500);
    for (let i = 1; i < groups.length; i++)
      expect(groups[i - 1].codePointAt(0)! < groups[i].codePointAt(0)!).toBe(true);
    for (const g of groups) {
      const points = [...g].map((c) => c.codePointAt(0)!);
      expect(points).toEqual([...points].sort((a, b) => a - b));
      for (const p of points) expect(p >= 0x3400 && p <= 0x9fd4).toBe(true);
    }
  });

  test('is built from traditional and simplified links; listed rows replace what they touch', () => {
    const unihan = [
      'U+4E91\tkTraditionalVariant\tU+96F2',
      'U+96F2\tkSimplifiedVariant\tU+4E91',
      'U+53EA\tkTraditionalVariant\tU+6220 U+96BB',
    ].join('\n');
    expect(buildVariantGroups(unihan, ['只祇衹隻'])).toEqual(['云雲', '只祇衹隻']);
  });
});

const listedRows = [
  '龍龙',
  '鶴鹤',
  '麥麦',
  '后後',
  '云雲',
  '发發髮',
  '係系繫',
  '只祇衹隻',
  '台檯臺颱',
  '复復複覆',
  '並併并幷',
  '乾干幹榦',
  '哩裏裡里',
  '面麪麫麵麺',
  '㓰划劃画畫畵',
];

describe('variant search over the listed rows', () => {
  test.each(listedRows.flatMap((row) => [...row].map((ch) => [ch, row])))('%s finds every form of %s', (ch, row) => {
    for (const caseSensitive of [false, true]) {
      const found = marked(markSearchMatches(`<p>${[...row].join(' ')} 人</p>`, ch, caseSensitive, 1).html);
      expect(found).toEqual([...row]);
    }
  });
});

describe('patterns', () => {
  test('escapes every syntax character', () => {
    expect(escapeRegExp('.*+?^${}()|[]\\')).toBe('\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\');
  });

  test('turns a variant character into its group and walks code points', () => {
    expect(variantSearchPattern('画a')).toBe('[㓰划劃画畫畵]a');
    expect(variantSearchPattern('😀')).toBe('😀');
    expect(cjkVariantMap().get('龙')).toBe('龍龙');
  });
});

describe('marks', () => {
  test.each([
    ['画', '㓰 划 劃 画 畫 畵 田', false, ['㓰', '划', '劃', '画', '畫', '畵']],
    ['龙', '龍 and 龙', true, ['龍', '龙']],
    ['a.b', 'a.b axb', false, ['a.b']],
    ['(x)', '(x) x', false, ['(x)']],
    ['Report', 'Report REPORT report', false, ['Report', 'REPORT', 'report']],
    ['Report', 'Report REPORT report', true, ['Report']],
  ])('%s in %s (case %s)', (query, text, caseSensitive, expected) => {
    expect(marked(markSearchMatches(`<p>${text}</p>`, query, caseSensitive, 1).html)).toEqual(expected);
  });

  test('tags, attribute values and character references never receive a mark; split words are not found', () => {
    const html = '<p class="para" title="para">para &amp; amp <b>pa</b>ra</p>';
    const result = markSearchMatches(html, 'para', false, 0);
    expect(result.count).toBe(1);
    expect(result.html).toContain('<p class="para" title="para">');
    expect(markSearchMatches(html, 'amp', false, 0).count).toBe(1);
  });

  test('a ">" inside an attribute value ends no tag', () => {
    const html = '<p><img data-qn-raw="![](data:image/svg+xml,<svg/>)" alt="image"> an image</p>';
    const result = markSearchMatches(html, 'image', false, 0);
    expect(result.count).toBe(1);
    expect(result.html).toContain('<img data-qn-raw="![](data:image/svg+xml,<svg/>)" alt="image">');
  });

  test.each([
    [
      'R&D',
      '<p>R&amp;D and R&#x26;D</p>',
      2,
      '<mark data-search="1" style="background-color:#fbbf24;color:#000;border-radius:2px;padding:1px 2px">R&amp;D</mark>',
    ],
    ['<draft>', '<p>&lt;draft&gt; &#x3C;draft></p>', 2, '">&lt;draft&gt;</mark>'],
    ['x < y', '<p>if x &#x3C; y</p>', 1, '">x &#x3C; y</mark>'],
    ['3c', '<p>if a &#x3C; b</p>', 0, '<p>if a &#x3C; b</p>'],
    ['a b', '<p>a&nbsp;b a b</p>', 1, '">a b</mark>'],
    ['©', '<p>&copy; ©</p>', 1, '&copy; <mark'],
  ])('%s is found as the text reads, the references kept whole', (query, html, count, part) => {
    const result = markSearchMatches(html, query, false, 0);
    expect(result.count).toBe(count);
    expect(result.html).toContain(part);
  });

  test('numbers marks in order and colours the current one', () => {
    const { html, count } = markSearchMatches('<p>x x x</p>', 'x', false, 2);
    expect(count).toBe(3);
    expect(html).toContain(
      '<mark data-search="1" style="background-color:#fbbf24;color:#000;border-radius:2px;padding:1px 2px">x</mark>',
    );
    expect(html).toContain('<mark data-search="2" style="background-color:#f97316;');
  });

  test('an empty query or empty HTML leaves the HTML as it is', () => {
    expect(markSearchMatches('<p>x</p>', '', false, 0)).toEqual({ html: '<p>x</p>', count: 0 });
    expect(markSearchMatches('', 'x', false, 0)).toEqual({ html: '', count: 0 });
  });
});

describe('the count taken a part at a time', () => {
  test.each([
    ['para', '<p class="para" title="para">para &amp; amp <b>pa</b>ra</p>'],
    ['image', '<p><img data-qn-raw="![](data:image/svg+xml,<svg/>)" alt="image"> an image</p>'],
    ['R&D', '<p>R&amp;D and R&#x26;D</p>'],
    ['<draft>', '<p>&lt;draft&gt; &#x3C;draft></p>'],
    ['x', 'x <b>x</b> x<i>xx</i>'],
    ['a < b', '<p>a < b</p>'],
    ['龙', '<p>龍 and 龙, <em>龍</em></p>'],
  ])('%s in %s counts as the marks do, however the work is cut', (query, html) => {
    const pattern = () => variantSearchRegExp(query, false);
    const whole = htmlMatchCounter(html, pattern());
    expect(whole.step(() => false)).toBe(true);
    const cut = htmlMatchCounter(html, pattern());
    let steps = 0;
    while (!cut.step(() => true)) steps++;
    expect(steps).toBeGreaterThan(0);
    const expected = markSearchMatches(html, query, false, 0).count;
    expect(whole.count).toBe(expected);
    expect(cut.count).toBe(expected);
  });
});
