import { describe, expect, it } from 'vitest';
import { arrowForRelation, nextArrow, nextRoute, relationSwatch, settleWaypoint } from './edgeEditing';

describe('edge edit rules', () => {
  it.each([
    ['opposes', 'to', 'none'],
    ['associate', 'both', 'none'],
    ['equiv', 'to', 'none'],
    ['causes', 'both', 'to'],
    ['is-a', 'none', 'to'],
    ['', 'both', 'both'],
    ['', 'none', 'none'],
  ] as const)('choosing "%s" on an edge with arrow %s gives %s', (rel, arrow, expected) => {
    expect(arrowForRelation(rel, arrow)).toBe(expected);
  });

  it('cycles the arrow to, none, both and the route curved, straight, elbow', () => {
    expect([nextArrow('to'), nextArrow('none'), nextArrow('both'), nextArrow('odd')]).toEqual([
      'none',
      'both',
      'to',
      'to',
    ]);
    expect([nextRoute(undefined), nextRoute('straight'), nextRoute('orthogonal')]).toEqual([
      'straight',
      'orthogonal',
      undefined,
    ]);
  });

  it('drops a waypoint within 10 units of the line between its neighbours, and an emptied list', () => {
    const a = { x: 0, y: 0 };
    const b = { x: 100, y: 0 };
    expect(settleWaypoint([{ x: 50, y: 9 }], 0, a, b)).toBeUndefined();
    expect(settleWaypoint([{ x: 50, y: 10 }], 0, a, b)).toEqual([{ x: 50, y: 10 }]);
    const bent = [
      { x: 30, y: 40 },
      { x: 60, y: 45 },
      { x: 90, y: 40 },
    ];
    expect(settleWaypoint(bent, 1, a, b)).toEqual([bent[0], bent[2]]);
    expect(settleWaypoint(bent, 0, a, b)).toBe(bent);
  });

  it('draws a relation sample with its colour, dash and glyph, and the plain one for unknown kinds', () => {
    expect(relationSwatch('depends')).toContain('stroke="#d97706" stroke-width="1.5" stroke-dasharray="5 3"');
    expect(relationSwatch('causes')).toContain('>▶</text>');
    expect(relationSwatch('whatever')).toBe(relationSwatch(''));
    expect(relationSwatch(null)).toContain('viewBox="0 0 46 16"');
  });
});
