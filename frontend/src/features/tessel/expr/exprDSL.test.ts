import { describe, expect, it } from 'vitest';
import {
  evaluateExpression,
  evaluateOrNaN,
  formatValue,
  parseExpressionText,
  safeEval,
  type ExprValue,
  type Variables,
} from './exprDSL';

const run = (text: string, vars: Variables = {}) => evaluateExpression(parseExpressionText(text), vars);

describe('expression values', () => {
  it.each<[string, ExprValue, Variables?]>([
    ['1 + 2 * 3', 7],
    ['(1 + 2) * 3', 9],
    ['2 ** 3', 8],
    ['2 ^ 3', 8],
    ['-2 ^ 2', -4],
    ['2 ^ -1', 0.5],
    ['2 ^ 3 ^ 2', 512],
    ['1 < 2 < 3', true],
    ['3 > 2 > 1', false],
    ['7 % 3', 1],
    ['-7 % 3', -1],
    ['1 / 0', Infinity],
    ['true ? 1 : false ? 2 : 3', 1],
    ['false ? 1 : false ? 2 : 3', 3],
    ['sin(t) # wave', Math.sin(2), { t: 2 }],
    ['x + 1', 43, { x: ' 42 ' }],
    ['x + 1', 'abc1', { x: 'abc' }],
    ['e', 2.718281828459045],
    ['e', 5, { e: 5 }],
    ["'a' + 1 + 2", 'a12'],
    ["1 + 2 + 'a'", '3a'],
    ["5 == '5.0'", true],
    ["0 == ''", true],
    ["true == 'true'", true],
    ['1 == true', false],
    ['[1] == [1]', false],
    ["'b' > 'a'", true],
    ["'10' < '9'", true],
    ['1 < nan', false],
    ['0 && 5', 0],
    ["'' || 'x'", 'x'],
    ["!'false'", false],
    ['round(2.5)', 3],
    ['round(-2.5)', -2],
    ['round(3.14159, 2)', 3.14],
    ['mod(-1, 3)', 2],
    ['log(8, 2)', 3],
    ['log(1000)', 3],
    ["select(1.6, [10, 'b', 30])", 30],
    ['min()', Infinity],
    ['max()', -Infinity],
    ['avg()', 0],
    ['sum()', 0],
    ['avg(1, 2, 3)', 2],
    ['clamp(5, 3, 1)', 1],
    ['smoothstep(0, 10, 5)', 0.5],
    ['deg(pi)', 180],
    ['cbrt(-8)', -2],
    ["if(0, 'a', 'b')", 'b'],
    ["concat('a', 1, true)", 'a1true'],
    ["len('héllo')", 5],
    ["upper('abc')", 'ABC'],
    ['atan2(1, 0)', Math.PI / 2],
    ['1e', 1],
    ['.5', 0.5],
    ['5.', 5],
    ["'a\\nb'", 'a\nb'],
    ['x', 'Infinity', { x: 'Infinity' }],
    ['x', ' ', { x: ' ' }],
    ['θ * 2', 2, { θ: 1 }],
  ])('%s', (text, expected, vars) => {
    expect(run(text, vars)).toEqual(expected);
  });

  it.each<[string, Variables?]>([
    ['true + 1'],
    ["-'5'"],
    ['-x', { x: 'abc' }],
    ['select(3, [1, 2])'],
    ['select(0, 5)'],
    ['max(1, nan)'],
    ['mod(1, 0)'],
    ['pow(1, inf)'],
    ['sqrt()'],
    ['0 / 0'],
  ])('%s is NaN', (text, vars) => {
    expect(run(text, vars)).toBeNaN();
  });

  it('1.2.3 tokenizes into two numbers and leaves one trailing', () => {
    expect(() => parseExpressionText('1.2.3')).toThrow('Unexpected trailing tokens at position 1');
  });
});

describe('expression errors', () => {
  it.each([
    ['', 'Unexpected end of expression'],
    ['1 +', 'Unexpected end of expression'],
    ['a.b', "Unexpected character '.' at position 1"],
    ['a[0]', 'Unexpected trailing tokens at position 1'],
    ['a = 1', "Unexpected character '=' at position 2"],
    ['a & b', "Unexpected character '&' at position 2"],
    ['{x}', "Unexpected character '{' at position 0"],
    ['+5', 'Unexpected token: {"type":"op","value":"+"}'],
    [')', 'Unexpected token: {"type":"rparen"}'],
    ['"abc', 'Unterminated string literal'],
    ["'abc\\", 'Unterminated string literal'],
    ['true ? 1', 'Expected : in ternary expression'],
    ['[1, 2', "Expected ']' to close array literal"],
    ['(1 + 2', "Expected ')'"],
    ['max(1, 2', "Expected ')' in call to max()"],
  ])('%j fails with %s', (text, message) => {
    expect(() => parseExpressionText(text)).toThrow(message);
  });

  it('reports undefined names only through evaluateExpression', () => {
    expect(() => run('foo(1)')).toThrow('Undefined function: foo()');
    expect(() => run('q + 1')).toThrow('Undefined variable: q');
    expect(evaluateOrNaN(parseExpressionText('foo(1)'), {})).toBeNaN();
  });

  it('checks the function name before evaluating its arguments', () => {
    expect(() => run('foo(q)')).toThrow('Undefined function: foo()');
  });
});

describe('safeEval', () => {
  it.each([
    ['1/0', 'safeEval: expression "1/0" did not return a finite number (got number: Infinity)'],
    ["'a'", `safeEval: expression "'a'" did not return a finite number (got string: a)`],
    ['q', 'safeEval: expression "q" did not return a finite number (got number: NaN)'],
    ['true', 'safeEval: expression "true" did not return a finite number (got boolean: true)'],
    ['[1, 2]', 'safeEval: expression "[1, 2]" did not return a finite number (got object: 1,2)'],
  ])('%s', (text, message) => {
    expect(() => safeEval(text, {})).toThrow(message);
  });

  it('returns finite numbers and lets syntax errors through', () => {
    expect(safeEval('t * 2', { t: 3 })).toBe(6);
    expect(() => safeEval('1 +', {})).toThrow('Unexpected end of expression');
  });
});

describe('formatValue', () => {
  it.each<[ExprValue, string]>([
    [2 / 3, '0.666667'],
    [3.14159265, '3.14159'],
    [0.1 + 0.2, '0.3'],
    [1e21, '1e+21'],
    [1e-7, '1e-7'],
    [123456789.5, '123457000'],
    [-0, '0'],
    [NaN, 'NaN'],
    [-Infinity, '-Infinity'],
    [true, 'true'],
    [[1, 2], '1,2'],
    ['007', '7'],
    [' 2.50 ', '2.5'],
    ['abc', 'abc'],
    ['', ''],
    ['Infinity', 'Infinity'],
  ])('%j gives %s', (value, text) => {
    expect(formatValue(value)).toBe(text);
  });
});
