import { describe, expect, it } from 'vitest';
import { evaluateOrNaN, type Variables } from '../expr/exprDSL';
import { TimerModel } from './controls';
import { parseInteractSpec, parseSpecOptions, type InteractSpec } from './interactDeclarations';

const spec = (text: string) => parseInteractSpec(`${text}\ntemplate svg: <svg/>`)!;

function valueOf(parsed: InteractSpec, name: string, vars: Variables): unknown {
  const c = parsed.computed.find((v) => v.name === name)!;
  expect(c.parseError).toBeUndefined();
  return evaluateOrNaN(c.expr!, vars);
}

describe('interact primitives', () => {
  const interp = spec('interpolate cx: (0, 30) -> (2, 170) -> (4, 100) -> (6, 30)');
  it.each([
    [-1, 30],
    [1, 100],
    [3, 135],
    [5, 65],
    [9, 30],
  ])('interpolate at t=%d gives %d', (t, expected) => {
    expect(valueOf(interp, 'cx', { t })).toBe(expected);
  });

  const steps = spec('step phase: (0, "idle") -> (2, "running") -> (4, "stopped")');
  it.each([
    [-5, 'idle'],
    [2, 'running'],
    [4, 'stopped'],
    [10, 'stopped'],
  ])('step at t=%d gives %s', (t, expected) => {
    expect(valueOf(steps, 'phase', { t })).toBe(expected);
  });

  it('rank counts strictly greater values; ties share a rank', () => {
    const parsed = spec('rank [ra, rb, rc] from [va, vb, vc]');
    const vars = { va: 20, vb: 50, vc: 50 };
    expect(['ra', 'rb', 'rc'].map((n) => valueOf(parsed, n, vars))).toEqual([2, 0, 0]);
    expect(valueOf(spec('rank [r] from [v]'), 'r', { v: 3 })).toBe(0);
  });

  it.each([
    [0, 0],
    [0.5, 0],
    [2.25, 100],
    [4, 200],
    [7, 200],
  ])('reveal at t=%d gives %d', (t, expected) => {
    expect(valueOf(spec('reveal w: 0.5..4 from=0 to=200'), 'w', { t })).toBe(expected);
  });

  it('reveal without from and to stays 0', () => {
    expect(valueOf(spec('reveal w: 0..4'), 'w', { t: 2 })).toBe(0);
  });

  it.each([
    [0.5, 0],
    [1, 1],
    [2.9, 1],
    [3, 0],
  ])('appear-at with until at t=%d gives %d', (t, expected) => {
    expect(valueOf(spec('appear-at shown at 1 until 3'), 'shown', { t })).toBe(expected);
  });

  it('trail adds one variable per lag with _lag and _i replaced', () => {
    const parsed = spec('trail cx lags=[0, 0.15, 0.3, 0.45, 0.6] = 110 + 70 * cos(t - _lag) + _i');
    expect(parsed.computed.map((c) => c.name)).toEqual(['cx_0', 'cx_1', 'cx_2', 'cx_3', 'cx_4']);
    expect(parsed.computed[2].rawExpr).toBe('110 + 70 * cos(t - (0.3)) + 2');
  });

  it.each([
    [0.4, 'M0'],
    [0.5, 'M1'],
    [1.49, 'M1'],
    [1.5, 'M2'],
    [9, 'M2'],
  ])('morph at phase %d gives %s', (p, expected) => {
    expect(valueOf(spec('morph d phase=p paths=["M0", "M1", "M2"]'), 'd', { p })).toBe(expected);
  });

  it('a morph whose paths are not JSON adds nothing', () => {
    expect(spec('morph d phase=p paths=[M0, M1]').computed).toEqual([]);
  });
});

describe('parseInteractSpec', () => {
  it('gives null without a usable template', () => {
    expect(parseInteractSpec('slider r range=0..1')).toBeNull();
    expect(parseInteractSpec('slider r\ntemplate svg:')).toBeNull();
  });

  it('keeps every later line in the template, dropping comments and indentation', () => {
    const parsed = parseInteractSpec('template svg: <svg>\n  slider x\n  # note\n  <circle/>\n</svg>')!;
    expect(parsed.template).toBe('<svg>\nslider x\n<circle/>\n</svg>');
    expect(parsed.controls).toEqual([]);
    expect(parsed.outputLang).toBe('svg');
  });

  it('continues a computed expression over lines without a keyword', () => {
    const parsed = spec('computed a = 1 +\n2\nslider b');
    expect(parsed.computed[0].rawExpr).toBe('1 + 2');
    expect(parsed.controls[0].name).toBe('b');
  });

  it('stores the parse message of a computed line', () => {
    const parsed = spec('computed a = 1 +');
    expect(parsed.computed[0]).toMatchObject({ expr: null, parseError: 'Unexpected end of expression' });
  });

  it('ignores computed and pick names outside the identifier pattern, keeps them on controls and drags', () => {
    const parsed = spec(
      'computed θ = 1\npick θ\npick 2x\nslider θ range=-1..1\ndrag target=ball binds=θ mode=angular pivot=hinge min=-1.5 max=1.5',
    );
    expect(parsed.computed).toEqual([]);
    expect(parsed.picks).toEqual([]);
    expect(parsed.controls[0]).toMatchObject({ name: 'θ', min: -1, max: 1 });
    expect(parsed.drags).toEqual([
      { target: 'ball', binds: ['θ'], mode: 'angular', pivot: 'hinge', min: -1.5, max: 1.5 },
    ]);
  });

  it.each([
    'drag target=ball binds=a mode=angular',
    'drag target=ball binds=a mode=xy',
    'drag target=b binds=a mode=spin',
  ])('ignores %s', (line) => {
    expect(spec(line).drags).toEqual([]);
  });

  it('reads control options', () => {
    const parsed = spec(
      'namespace pendulum\nchip c options="a, b , c" default=b label="Pick one"\ntimer t range=0..2 step=0.1 speed=5 loop=false playlabel=Go autoplay=true',
    );
    expect(parsed.namespace).toBe('pendulum');
    expect(parsed.controls[0]).toEqual({
      type: 'chip',
      name: 'c',
      options: ['a', 'b', 'c'],
      default: 'b',
      label: 'Pick one',
    });
    expect(parsed.controls[1]).toMatchObject({
      min: 0,
      max: 2,
      step: 0.1,
      speed: 5,
      loop: false,
      playLabel: 'Go',
      autoplay: true,
    });
  });

  it('parseSpecOptions takes quoted and bare values, the later key winning', () => {
    expect(parseSpecOptions('a=1 b="x y" a=2 junk')).toEqual({ a: '2', b: 'x y' });
  });
});

describe('timer steps', () => {
  it('lands exactly on the end and then stops when not looping', () => {
    const timer = new TimerModel({ type: 'timer', name: 't', min: 0, max: 1, step: 0.3, loop: false });
    const reported: string[] = [];
    while (timer.tick()) reported.push(String(timer.value));
    expect(reported).toEqual(['0.3', '0.6', '0.8999999999999999', '1']);
    expect(timer.rewindIfFinished()).toBe(true);
    expect(timer.value).toBe(0);
  });

  it('wraps to the start of the range when looping', () => {
    const timer = new TimerModel({ type: 'timer', name: 't', min: 0, max: 1, step: 0.5, default: '0.5' });
    expect([timer.tick(), timer.value, timer.tick(), timer.value]).toEqual([true, 1, true, 0]);
    timer.reset();
    expect(timer.value).toBe(0.5);
  });

  it.each([
    [5, 16],
    [undefined, 50],
    [30, 30],
  ])('speed %s ticks every %d ms', (speed, period) => {
    expect(new TimerModel({ type: 'timer', name: 't', speed }).period).toBe(period);
  });

  it('shows progress clamped to the range', () => {
    const timer = new TimerModel({ type: 'timer', name: 't', min: 0, max: 2, default: '1' });
    expect(timer.progress()).toBe(50);
    expect(new TimerModel({ type: 'timer', name: 't', min: 2, max: 2 }).progress()).toBe(0);
  });
});
