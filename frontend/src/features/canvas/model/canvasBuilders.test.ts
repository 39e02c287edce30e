import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import {
  canvasFromJsonCanvas,
  canvasFromRunel,
  canvasModelFromData,
  guessRelation,
  parseModifiers,
} from './canvasBuilders';
import { CANVAS_TEMPLATES } from './canvasTemplates';
import { parseCanvas, serializeCanvas } from './lineFormat';

let warn: MockInstance;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

describe('canvases from data', () => {
  it('keeps the first of two nodes with one id and warns once', () => {
    const model = canvasModelFromData({ nodes: [{ id: 'a' }, { id: 'a', text: 'second' }, { text: 'no id' }] });
    expect(model.nodes).toEqual([
      { id: 'a', x: null, y: null, width: null, height: null, color: null, type: 'text', text: '' },
    ]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '[canvas] canvasModelFromData: duplicate node id "a" — skipping',
      '[canvas] canvasModelFromData: node has invalid/missing id — skipping',
    ]);
  });

  it('rounds a fractional position so the node keeps its place through the line format', () => {
    const model = canvasModelFromData({ nodes: [{ id: 'a', x: 10.5, y: 0, width: 99.4 }] });
    const back = parseCanvas(serializeCanvas(model));
    expect(back.nodes[0]).toMatchObject({ x: 11, y: 0, width: 99 });
    expect(warn).not.toHaveBeenCalled();
  });

  it('chooses arrows by relation and reads props, links and colours', () => {
    const model = canvasModelFromData({
      nodes: [
        { id: 'a', text: 7, color: '5', props: ['solo', { k: 'k', v: 'v' }, { k: 1 }], link: 'x.md' },
        { id: 'b', color: 'red' },
      ],
      edges: [
        { from: 'a', to: 'b', rel: 'opposes' },
        { from: 'a', to: 'b', rel: 'causes', route: 'curved' },
        { from: 'a', to: 'b', rel: 'equiv', arrow: 'both', label: 3, route: 'orthogonal' },
        { from: 'a', to: 'ghost' },
      ],
    });
    expect(model.nodes[0]).toMatchObject({ text: '7', color: '5', props: ['solo', 'k: v'], link: 'x.md' });
    expect(model.nodes[1].color).toBeNull();
    expect(model.edges.map((e) => [e.arrow, e.rel, e.route, e.label])).toEqual([
      ['none', 'opposes', undefined, null],
      ['to', 'causes', undefined, null],
      ['both', 'equiv', 'orthogonal', '3'],
    ]);
    expect(warn).toHaveBeenCalledWith(
      '[canvas] canvasModelFromData: edge references unknown node (a -> ghost) — skipping',
    );
  });
});

describe('canvases from runel statements', () => {
  it('builds nodes and a guessed relation', () => {
    const model = canvasFromRunel('[Rain] → [Wet ground] ::mod(action="causes", confidence=0.9)');
    expect(model.nodes.map((n) => [n.id, n.text, n.props])).toEqual([
      ['Rain', 'Rain', undefined],
      ['Wet_ground', 'Wet ground', undefined],
    ]);
    expect(model.edges).toEqual([
      {
        from: 'Rain',
        to: 'Wet_ground',
        fromSide: null,
        toSide: null,
        arrow: 'to',
        label: null,
        color: null,
        rel: 'causes',
      },
    ]);
  });

  it('makes colliding and punctuation-only names unique ids', () => {
    const model = canvasFromRunel('[A.b] → [A-b]\n[A_b] → [x]\n# comment\n[only one]\n[???] -> [A.b]');
    expect(model.nodes.map((n) => n.id)).toEqual(['A_b', 'A-b', 'A_b_1', 'x', 'n']);
    expect(model.edges).toHaveLength(3);
  });

  it('reads a property statement onto its node, and a plain self statement as a loop', () => {
    const props = canvasFromRunel(
      '[Paris] → [Paris] ::mod(action="intrinsic_property", population="2.1M", confidence=0.8, color=5)',
    );
    expect(props.nodes).toEqual([
      {
        id: 'Paris',
        x: null,
        y: null,
        width: null,
        height: null,
        color: '5',
        type: 'text',
        text: 'Paris',
        props: ['population: 2.1M'],
      },
    ]);
    expect(props.edges).toEqual([]);
    expect(canvasFromRunel('[A] → [A]').edges.map((e) => `${e.from}>${e.to}`)).toEqual(['A>A']);
  });

  it('parses modifiers with quoted values and guesses relations in order', () => {
    expect(parseModifiers('label="say \\"hi\\"", n = 3 ,x=a b')).toEqual({ label: 'say "hi"', n: '3', x: 'a b' });
    expect(
      [
        { rel: 'flows', isa: 'y' },
        { isa: 'y' },
        { partof: '1' },
        { requires: '1' },
        { supports: '1' },
        { contradicts: '1' },
        { same_as: '1' },
        { action: 'Leads to' },
        { action: 'then' },
        { action: 'likes' },
        { relation: 'x' },
        { supports: '' },
      ].map((mods) => guessRelation(mods as unknown as Record<string, string>)),
    ).toEqual([
      'flows',
      'is-a',
      'part-of',
      'depends',
      'supports',
      'opposes',
      'equiv',
      'causes',
      'flows',
      'associate',
      'associate',
      undefined,
    ]);
    expect(canvasFromRunel('[A] → [B] ::mod(label="say \\"hi\\"", rel=opposes)').edges[0]).toMatchObject({
      label: 'say "hi"',
      arrow: 'none',
    });
  });
});

describe('JSON Canvas files', () => {
  it('maps nodes and keeps what the end styles say', () => {
    const model = canvasFromJsonCanvas(
      JSON.stringify({
        nodes: [
          { id: 'g', type: 'group', label: 'Frame', x: 1.6, y: 2, width: 300, height: 200, color: '3' },
          { id: 'f', type: 'file', file: 'notes/a.md' },
          { id: 'l', type: 'link', url: 'https://example.org' },
          { type: 'text', text: 'no id' },
        ],
        edges: [
          { fromNode: 'g', toNode: 'f', fromEnd: 'arrow', toEnd: 'none', fromSide: 'left', toSide: 'top' },
          { fromNode: 'g', toNode: 'l', fromEnd: 'arrow' },
          { fromNode: 'f', toNode: 'l' },
          { fromNode: 'f', toNode: 'l', toEnd: 'none', label: 'x' },
          { fromNode: '', toNode: 'l' },
        ],
      }),
    );
    expect(model).not.toBeNull();
    expect(model!.nodes.map((n) => [n.type, n.text, n.x, n.y])).toEqual([
      ['group', 'Frame', 2, 2],
      ['file', 'notes/a.md', 0, 0],
      ['link', 'https://example.org', 0, 0],
      ['text', 'no id', 0, 0],
    ]);
    expect(model!.nodes[3].id).toMatch(/^[a-z0-9]+$/);
    expect(model!.edges.map((e) => [e.from, e.fromSide, e.arrow, e.to, e.toSide])).toEqual([
      ['f', 'top', 'to', 'g', 'left'],
      ['g', null, 'both', 'l', null],
      ['f', null, 'to', 'l', null],
      ['f', null, 'none', 'l', null],
    ]);
  });

  it('gives null for text that is not JSON or has no node list', () => {
    expect(canvasFromJsonCanvas('# markdown')).toBeNull();
    expect(canvasFromJsonCanvas('{"edges": []}')).toBeNull();
  });
});

describe('templates', () => {
  it('read without any warning', () => {
    expect(CANVAS_TEMPLATES.map((t) => t.key)).toEqual(['mindmap', 'flowchart', 'kanban']);
    for (const t of CANVAS_TEMPLATES) expect(parseCanvas(t.source).nodes.length).toBeGreaterThan(0);
    expect(warn).not.toHaveBeenCalled();
  });
});
