import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { newNode, nodeSize, resolveCanvasColor, type CanvasModel } from './canvasModel';
import { parseCanvas, serializeCanvas, writeNodeLine } from './lineFormat';

let warn: MockInstance;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());
const warnings = () => warn.mock.calls.map((c) => String(c[0]));

describe('reading the canvas line format', () => {
  it('reads empty and comment-only texts as an empty canvas, and writes an empty canvas as nothing', () => {
    for (const text of ['', '   \n# a comment\n\n  # another']) {
      expect(parseCanvas(text)).toEqual({ viewport: null, nodes: [], edges: [] });
    }
    expect(serializeCanvas({ viewport: null, nodes: [], edges: [] })).toBe('');
    expect(warnings()).toEqual([]);
  });

  // Each warning text exactly, after the "[canvas] " prefix.
  it.each([
    ['node a', 'node has no quoted text: "node a" — using empty label'],
    ['node "x"', 'node has invalid/missing id: "node "x"" — skipping'],
    ['node a at 1.5,2 "x"', 'bad "at 1.5,2" — node stays unplaced'],
    ['node a size 10 "x"', 'bad "size 10" — using default size'],
    ['node a color 7 "x"', 'bad "color 7" — using theme default'],
    ['node a wobble "x"', 'unknown node flag "wobble" — skipping token'],
    ['node a "one"\nnode a "two"', 'duplicate node id "a" — last definition wins'],
    ['edge a->b', 'edge missing/invalid arrow (->, --, <->): "edge a->b" — skipping'],
    ['node a "a"\nnode b "b"\nedge a -> b:middle', 'unknown edge side "middle" — ignoring'],
    ['edge a! -> b', 'edge has invalid endpoint: "edge a! -> b" — skipping'],
    ['node a "a"\nedge a -> zz', 'edge references unknown node (a -> zz) — dropping'],
    ['viewport x zoom 2', 'bad viewport line: "viewport x zoom 2" — ignoring'],
    ['prop a', 'malformed prop line: "prop a" — skipping'],
    ['prop a! "k"', 'prop has invalid node id: "prop a! "k"" — skipping'],
    ['prop a k', 'prop missing quoted text: "prop a k" — skipping'],
    ['prop ghost "k"', 'prop references unknown node "ghost" — dropping'],
    ['  shape a "x"  ', 'unrecognised line "shape a "x"" — skipping'],
  ])('%j warns %j', (text, message) => {
    parseCanvas(text);
    expect(warnings()).toContain(`[canvas] ${message}`);
  });

  it('reads a node with every flag and writes exactly the same line back', () => {
    const line = 'node a at 10,20 size 300x80 color 3 type group lock opacity 0.4 "Hi" comment "c" link "doc.md#intro"';
    const { nodes } = parseCanvas(line);
    expect(nodes[0]).toEqual({
      id: 'a',
      x: 10,
      y: 20,
      width: 300,
      height: 80,
      color: '3',
      type: 'group',
      text: 'Hi',
      locked: true,
      opacity: 0.4,
      comment: 'c',
      link: 'doc.md#intro',
    });
    expect(writeNodeLine(nodes[0])).toBe(line);
    expect(warnings()).toEqual([]);
  });

  it.each([
    ['node a opacity 7 "x"', { opacity: 1 }],
    ['node a opacity 0.5x "x"', { opacity: 0.5 }],
    ['node a opacity 1e-2 "x"', { opacity: 0.01 }],
    ['node a "x" at 1,2', { x: null, y: null }],
    ['node a at 007,-3 "x"', { x: 7, y: -3 }],
    ['node a at +5,3 "x"', { x: null, y: null }],
    ['node a "x" link "l" comment "c"', { link: 'l', comment: 'c' }],
  ])('%j reads as %j', (line, fields) => {
    expect(parseCanvas(line).nodes[0]).toMatchObject(fields);
  });

  it('ignores a non-numeric opacity without a warning', () => {
    expect(parseCanvas('node a opacity x "x"').nodes[0].opacity).toBeUndefined();
    expect(warnings()).toEqual([]);
  });

  it('reads edge flags, skipping bad ones silently', () => {
    const base = 'node a "a"\nnode b "b"\n';
    const edge = (line: string) => parseCanvas(base + line).edges[0];
    expect(edge('edge a -> b color 9 rel causes')).toMatchObject({ color: null, rel: 'causes' });
    expect(edge('edge a -> b via 1.5,2 3,4 x 5,6').waypoints).toEqual([
      { x: 1.5, y: 2 },
      { x: 3, y: 4 },
    ]);
    expect(edge('edge a:left <-> b:top route curved "lbl"')).toEqual({
      from: 'a',
      to: 'b',
      fromSide: 'left',
      toSide: 'top',
      arrow: 'both',
      label: 'lbl',
      color: null,
    });
    expect(edge('edge a -- b route orthogonal rel route straight')).toMatchObject({ arrow: 'none', route: 'straight' });
    expect(edge('edge a -> b:middle').toSide).toBeNull();
    expect(warnings()).toEqual(['[canvas] unknown edge side "middle" — ignoring']);
  });

  it('keeps edges that stand before their nodes, in order', () => {
    const model = parseCanvas('edge b -> a\nedge a -> b "second"\nnode a "a"\nnode b "b"\nedge a -> c');
    expect(model.edges.map((e) => `${e.from}${e.to}`)).toEqual(['ba', 'ab']);
    expect(warnings()).toEqual(['[canvas] edge references unknown node (a -> c) — dropping']);
  });

  it('puts a duplicate node in the place of the first, attaches props late, and keeps the first good viewport', () => {
    const model = parseCanvas(
      'node a "one"\nnode b "b"\nprop a "k" "v"\nnode a "two"\nprop a "solo"\nviewport 10,20 zoom 1.5\nviewport x zoom 2',
    );
    expect(model.nodes.map((n) => n.text)).toEqual(['two', 'b']);
    expect(model.nodes[0].props).toEqual(['k: v', 'solo']);
    expect(model.viewport).toEqual({ x: 10, y: 20, zoom: 1.5 });
  });

  it('reads a line with CRLF line breaks', () => {
    expect(parseCanvas('node a "x"\r\nnode b "y"\r\n').nodes.map((n) => n.text)).toEqual(['x', 'y']);
  });
});

describe('writing the canvas line format', () => {
  it('escapes quotes, backslashes and line feeds, and reads them back unchanged', () => {
    const node = newNode('a', 'say "hi"\\ then\nnext\rline');
    const text = serializeCanvas({ viewport: null, nodes: [node], edges: [] });
    expect(text).toBe('node a "say \\"hi\\"\\\\ then\\nnext\rline"');
    expect(parseCanvas(text).nodes[0].text).toBe(node.text);
    expect(parseCanvas('node a "a\\tb"').nodes[0].text).toBe('a\\tb');
  });

  it('rounds the viewport and waypoints halves up, and writes the shortest decimal', () => {
    const model: CanvasModel = {
      viewport: { x: 10.4, y: -3.6, zoom: 1.25 },
      nodes: [newNode('a', 'a', { x: 0, y: 0, opacity: 0.5 }), newNode('b', 'b', { width: 300 })],
      edges: [
        {
          from: 'a',
          to: 'b',
          fromSide: null,
          toSide: 'left',
          arrow: 'none',
          label: '',
          color: '#00ff00',
          waypoints: [
            { x: 2.5, y: -2.5 },
            { x: 0.1, y: 7 },
          ],
          rel: 'equiv',
          _fromFrac: 0.3,
          _key: '9',
        },
      ],
    };
    expect(serializeCanvas(model).split('\n')).toEqual([
      'viewport 10,-4 zoom 1.25',
      'node a at 0,0 opacity 0.5 "a"',
      'node b size 300x60 "b"',
      'edge a -- b:left color #00ff00 via 3,-2 0,7 rel equiv ""',
    ]);
  });

  it('round-trips a model with every field, up to the documented differences', () => {
    const text = [
      'viewport -5,8 zoom 0.75',
      'node g at -10,0 size 400x300 color #7E73F7 type group "Frame"',
      'prop g "owner: me"',
      'node s at 5,5 type sticky lock opacity 0 "multi\\nline" comment "note"',
      'edge g:bottom -> s:top color 2 route orthogonal via 1,2 rel part-of "label"',
      'edge s <-> g',
    ].join('\n');
    const model = parseCanvas(text);
    expect(serializeCanvas(model)).toBe(text);
    expect(parseCanvas(serializeCanvas(model))).toEqual(model);
    expect(warnings()).toEqual([]);
  });
});

describe('value helpers', () => {
  it('gives default sizes and resolves colour tokens', () => {
    expect(nodeSize(newNode('a'))).toEqual({ width: 250, height: 60 });
    expect(nodeSize(newNode('a', '', { height: 10 }))).toEqual({ width: 250, height: 10 });
    expect([null, '', '#123456', '4', '7', 'red'].map(resolveCanvasColor)).toEqual([
      null,
      null,
      '#123456',
      '#3fae5a',
      null,
      null,
    ]);
  });
});
