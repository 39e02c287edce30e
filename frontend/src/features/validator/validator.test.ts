import { beforeAll, describe, expect, test } from 'vitest';
import { provideValidatorParsers } from './blockParsers';
import { validateTesselDocument, validationReport } from './validator';

beforeAll(() => {
  provideValidatorParsers({
    media: (body) => (body.includes('https://') ? { notice: 'Remote media is not loaded (§17.4)' } : { player: true }),
    branch: (body, info) =>
      /^start\s*=/m.test(body) || /start=/.test(info ?? '') ? { dangling: [] } : { error: 'branch has no start node' },
  });
});

const fence = (info: string, body: string) => `\`\`\`${info}\n${body}\n\`\`\``;
const messages = (text: string) => validateTesselDocument(text).issues.map((i) => i.message);

describe('reports', () => {
  test('a text without fences is valid with nothing checked', () => {
    expect(validationReport(validateTesselDocument('# Just prose\n'))).toBe(
      'VALID — 0 Tessel fence(s), 0 checks passed.',
    );
  });

  test('issues keep the line of their opening fence, counted with the front matter', () => {
    const text = `---\ntitle: t\n---\n\n${fence('modal', 'body')}\n\n${fence('interact', 'pick ghost\ntemplate text: hi')}\n`;
    expect(validationReport(validateTesselDocument(text))).toBe(
      [
        'INVALID — 2 issue(s) across 2 Tessel fence(s):',
        '- line 5 [modal] L5 modal: modal missing trigger=',
        "- line 9 [interact] L9 interact: pick 'ghost' undeclared",
      ].join('\n'),
    );
  });

  test('mermaid, python and Chart fences are neither checked nor counted; an unclosed fence hides what follows', () => {
    const text = `${fence('mermaid', 'x')}\n${fence('python', 'x')}\n${fence('Chart', 'x')}\n\`\`\`\`interact\n${fence('modal', 'x')}`;
    expect(validateTesselDocument(text)).toEqual({ fences: 0, checked: 0, issues: [], ok: true });
  });
});

describe('interact bodies', () => {
  test.each([
    ['slider x', ['L1 interact: unrecognized spec line: `slider x`']],
    ['slider x step=1', ['L1 interact: slider x missing range=', "L1 interact: slider x unparsable range 'undefined'"]],
    ['trail p lags=[] = 1', ['L1 interact: trail p has no lags']],
    ['drag target=ball mode=x', ['L1 interact: drag missing binds=', "L1 interact: drag binds '' undeclared"]],
    ['computed y = x + 1', ['L1 interact: computed y: `x + 1` → Undefined variable: x']],
    [
      'rank [a, b] from [c]',
      ['L1 interact: rank name/value count mismatch', "L1 interact: rank source 'c' undeclared"],
    ],
    ['select s default=a', ['L1 interact: select s missing options=']],
  ])('%s', (line, expected) => {
    expect(messages(fence('interact', `${line}\ntemplate text: ok`))).toEqual(expected);
  });

  test('a line after a computed one extends its expression', () => {
    expect(messages(fence('interact', 'computed y = 1 +\nslider x\ntemplate text: {y}'))).toEqual([
      'L1 interact: computed y: `1 + slider x` → Unexpected trailing tokens at position 3',
    ]);
  });

  test('a template line needs no blank before its colon; the second is part of the first', () => {
    expect(messages(fence('interact', 'slider x range=0..1\ntemplate svg : <g/>'))).toEqual([
      'L1 interact: unrecognized spec line: `template svg : <g/>`',
      'L1 interact: interact block has no template line',
    ]);
    expect(messages(fence('interact', 'slider x range=0..1\ntemplate text: {x}\ntemplate text: {z}'))).toEqual([
      'L1 interact: placeholder: `z` → Undefined variable: z',
    ]);
  });

  test('a raw < in an SVG template and a style block with braces are issues', () => {
    const body = 'slider x range=0..1\ntemplate svg: <svg><style>.a {fill: red}</style><text>{x} < 3</text></svg>';
    expect(messages(fence('interact', body))).toEqual([
      "L1 interact: §15.7 raw '<' in template body near `{fill: red}</style><text>{x} < 3</text><`",
      'L1 interact: placeholder: `fill: red` → Unexpected trailing tokens at position 1',
    ]);
  });

  test('JSON-shaped placeholders of other templates are skipped', () => {
    expect(messages(fence('interact', 'template vega-lite: {"field": "x"} {x + 1}'))).toEqual([
      'L1 interact: placeholder: `x + 1` → Undefined variable: x',
    ]);
  });

  test('blocks naming one namespace share it in document order', () => {
    const first = fence('interact', 'namespace shared\nslider a range=0..1\ntemplate text: {a} {b}');
    const second = fence('interact', 'namespace shared\nslider b range=0..1\ntemplate text: {a}');
    expect(messages(`${first}\n\n${second}`)).toEqual(['L1 interact: placeholder: `b` → Undefined variable: b']);
  });
});

describe('charts', () => {
  test('a chart with more than its type on the fence line is not consumed', () => {
    expect(messages(fence('chart bar animate=race', 'data = [(a, 1)]'))).toEqual([
      'L1 chart: compiler did not consume the fence',
    ]);
  });

  test('a chart that fails to compile gives both issues', () => {
    const found = messages(fence('chart bar', 'animate = explode\ndata = [(a, 1, 2)]'));
    expect(found[0]).toBe('L1 chart: compiler did not consume the fence');
    expect(found[1]).toMatch(/^L1 chart: compile error: .+/);
    expect(found).toHaveLength(2);
  });

  test('an animated chart compiles into an interact block that is checked too', () => {
    const result = validateTesselDocument(fence('chart bar', 'animate = race\ndata = [(A, 1, 2, 3), (B, 3, 2, 1)]'));
    expect(result).toMatchObject({ fences: 1, ok: true });
    expect(result.checked).toBeGreaterThan(3);
  });
});

describe('containers', () => {
  test.each([
    ['layout grid', 'text', ['L1 layout: layout block has no :::card']],
    ['timeline', ':::event date=2020', ['L1 timeline: :::event missing date/title']],
    ['tabs', ':::tab id=x title=y\nbody', ['L1 tabs: tabs block has no :::tab title=']],
    ['stepper', ':::step title=One\nx', []],
    ['runel', '   ', ['L1 runel: empty runel block']],
    ['annotate', 'Hello world\n---\n', ['L1 annotate: bad annotate line ``']],
    ['annotate', 'Hello world', ['L1 annotate: annotate missing --- separator']],
    ['annotate', 'Hello world\n---\n0-20|blue|Greeting', ['L1 annotate: annotate range 0-20 out of bounds (len 11)']],
    ['annotate', 'An annotated sentence\n---\n0-12|blue|The first words', []],
    ['media', 'src = https://example.com/a.mp3', []],
    ['branch start=a', ':::node a\nThe end', []],
    ['branch', 'start = a\n:::node a\nThe end', []],
  ])('%s %j', (info, body, expected) => {
    expect(messages(fence(info, body))).toEqual(expected);
  });

  test('four-backtick containers hold inner fences, which are not checked', () => {
    const text = `\`\`\`\`layout grid\n:::card\n${fence('interact', 'pick nobody')}\n\`\`\`\``;
    expect(validateTesselDocument(text)).toMatchObject({ fences: 1, ok: true, checked: 1 });
  });
});
