import { describe, expect, test } from 'vitest';
import { parseGraphFence, type GraphSpec } from './graphFence';
import {
  clampView,
  glideStep,
  hiddenBySlider,
  labelCandidates,
  labelWidth,
  nodeLook,
  placeGraphLabels,
  tooltipDetail,
  wheelZoomFactor,
  zoomAbout,
} from './graphMath';

const example = [
  'size 600x400',
  'slider ch range=1..3 step=1 default=3 label="Reveal up to chapter"',
  'group hero color=#ff0000',
  'group villain color=#0000ff',
  'rel ally color=#00ff00',
  'rel rival color=#ffff00 dashed=true',
  'node a x=100 y=100 w=4 ch=1 group=hero url=https://x.org',
  'node b x=300 y=200 w=4 ch=1 group=villain label="Bee Two"',
  'edge a b rel=rival ch=1',
].join('\n');

describe('graph fence grammar', () => {
  test('the full example parses without errors', () => {
    const { spec, errors } = parseGraphFence(example);
    expect(errors).toEqual([]);
    expect(spec).toMatchObject({
      width: 600,
      height: 400,
      slider: { name: 'ch', min: 1, max: 3, step: 1, def: 3, label: 'Reveal up to chapter' },
      rels: [
        { name: 'ally', color: '#00ff00', dashed: false },
        { name: 'rival', color: '#ffff00', dashed: true },
      ],
    });
    expect(spec!.nodes.map((n) => n.attrs)).toEqual([{ ch: 1 }, { ch: 1 }]);
    expect(spec!.nodes[1].label).toBe('Bee Two');
    expect(spec!.edges[0]).toEqual({ a: 'a', b: 'b', rel: 'rival', attrs: { ch: 1 } });
  });

  test.each([
    ['size 600 × 400\nnode a x=1 y=1', ['graph: bad size line "size 600 × 400"']],
    ['size 0x400\nnode a x=1 y=1', ['graph: size must be above 0: "size 0x400"']],
    ['slider ch step=2\nnode a x=1 y=1', ['graph: bad slider line "slider ch step=2"']],
    ['group\nrel\nnode a x=1 y=1', ['graph: bad group line "group"', 'graph: bad rel line "rel"']],
    ['node a x=1', ['graph: node needs id + numeric x/y: "node a x=1"', 'graph: no nodes']],
    ['node a x=1 y=1\nnode a x=2 y=2', ['graph: duplicate node id "a"']],
    ['node a x=1 y=1 url=ftp://x', ['graph: node "a" url must be http(s)']],
    ['node a x=1 y=1\nedge a', ['graph: edge needs two endpoints: "edge a"']],
    ['node a x=1 y=1\nvertex z', ['graph: unknown line kind "vertex"']],
    ['node a x=1 y=1\nedge a ghost', ['graph: edge references unknown node: a — ghost']],
    ['lang ZH\nbg url(x)\nnode a x=1 y=1', []],
  ])('%j reports %j', (body, errors) => expect(parseGraphFence(body).errors).toEqual(errors));

  test('defaults, weights, labels, quoted group names and numeric attributes', () => {
    const { spec } = parseGraphFence(
      'size 600 x 400\ngroup "north wing" color=#112233\ngroup south color=#12\nnode a x=1 y=2 w=0 label="" ch=""\nnode b x=1 y=2 w=abc label=42\nnode c x=1 y=1 url=ftp://x',
    );
    expect([spec!.width, spec!.height]).toEqual([600, 400]);
    expect(spec!.groups).toEqual([
      { name: 'north wing', color: '#112233' },
      { name: 'south', color: '#9ca3af' },
    ]);
    expect(spec!.nodes.map((n) => [n.label, n.w, n.attrs, n.url])).toEqual([
      ['a', 1, { ch: 0, label: 0 }, undefined],
      ['42', 1, { label: 42 }, undefined],
      ['c', 1, {}, undefined],
    ]);
  });
});

describe('graph view rules', () => {
  const spec = parseGraphFence(example).spec as GraphSpec;

  test('node looks by weight', () => {
    expect(nodeLook(4, 4)).toEqual({ radius: 14.2, fontSize: 15.5 });
    expect(nodeLook(1, 1)).toEqual({ radius: 4.2, fontSize: 11 });
    expect(nodeLook(0.5, 4)).toEqual({ radius: 4.2, fontSize: 11 });
  });

  test('the slider hides what carries a larger value', () => {
    expect(hiddenBySlider(spec, { ch: 2 }, 1)).toBe(true);
    expect(hiddenBySlider(spec, { ch: 1 }, 1)).toBe(false);
    expect(hiddenBySlider(spec, {}, 1)).toBe(false);
  });

  test('wheel zoom maths', () => {
    expect(wheelZoomFactor(100, 0)).toBeCloseTo(0.787, 3);
    expect(wheelZoomFactor(-100, 0)).toBeCloseTo(1.271, 3);
    expect(wheelZoomFactor(-1000, 0)).toBeCloseTo(1.779, 3);
    expect(wheelZoomFactor(-3, 1)).toBeCloseTo(Math.exp(0.0024 * 48), 6);
    const view = { k: 1, tx: 0, ty: 0 };
    expect(zoomAbout(view, 0, 0, 0.5, 1, 600, 400)).toBeNull();
    const zoomed = zoomAbout(view, 300, 200, 2, 1, 600, 400)!;
    expect(zoomed).toEqual({ k: 2, tx: -300, ty: -200 });
    expect(zoomAbout({ k: 24, tx: 0, ty: 0 }, 0, 0, 2, 1, 600, 400)).toBeNull();
  });

  test('clamping keeps a third of the drawing on the stage', () => {
    expect(clampView({ k: 1, tx: 1000, ty: -1000 }, 600, 400)).toEqual({ k: 1, tx: 400, ty: -400 + 400 / 3 });
    expect(clampView({ k: 2, tx: -5000, ty: 0 }, 600, 400).tx).toBe(-1200 + 200);
  });

  test('the glide moves 0.28 of the way and settles on the target', () => {
    const step = glideStep({ k: 1, tx: 0, ty: 0 }, { k: 2, tx: 100, ty: 0 });
    expect(step.moving).toBe(true);
    expect(step.view.k).toBeCloseTo(1.28);
    expect(step.view.tx).toBeCloseTo(28);
    expect(glideStep({ k: 1, tx: 0, ty: 0 }, { k: 1.0001, tx: 0.01, ty: 0 })).toEqual({
      view: { k: 1.0001, tx: 0.01, ty: 0 },
      moving: false,
    });
  });

  test('labels: CJK widths, six positions tried in order, crowded labels dropped', () => {
    expect(labelWidth('abcd', 10)).toBeCloseTo(23.2);
    expect(labelWidth('東京', 10)).toBeCloseTo(20.4);
    const one = { cx: 100, cy: 100, r: 4, fs: 10, label: 'abcd' };
    const spots = placeGraphLabels([one, one, one, one, one, one, one]);
    expect(spots[0]).toEqual({ x: 100, y: 100 - 4 - 4 - 5.5 });
    expect(spots[1]).toEqual({ x: 100, y: 100 + 4 + 5 + 5.5 });
    expect(spots[2]!.x).toBeCloseTo(100 + 4 + 5 + 11.6);
    expect(spots[6]).toBeNull();
  });

  test('candidates are visible nodes in the widened window, heaviest first', () => {
    const views = [
      { node: { ...spec.nodes[0], w: 1 }, visible: true },
      { node: { ...spec.nodes[1], w: 5 }, visible: true },
      { node: { ...spec.nodes[1], id: 'far', x: 5000 }, visible: true },
      { node: { ...spec.nodes[1], id: 'hidden' }, visible: false },
    ];
    expect(labelCandidates(views, { k: 1, tx: 0, ty: 0 }, 600, 400).map((v) => v.node.w)).toEqual([5, 1]);
  });

  test('tooltip texts in both languages count the weight, not the edges drawn', () => {
    const a = spec.nodes[0];
    expect(tooltipDetail(spec, a)).toBe(' · hero · 4 relationships · first appears ch.1');
    expect(tooltipDetail(spec, { ...a, w: 1 })).toBe(' · hero · 1 relationship · first appears ch.1');
    expect(tooltipDetail({ ...spec, lang: 'zh' }, { ...a, w: 2 })).toBe(' · hero · 2 条关系 · 第1回登场');
    expect(tooltipDetail({ ...spec, slider: undefined }, { ...a, group: undefined, w: 3 })).toBe(
      ' · 3 relationships · first appears ch.1',
    );
  });
});
