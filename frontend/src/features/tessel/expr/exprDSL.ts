// The Tessel expression language: a tokenizer, a recursive-descent parser and
// an evaluator over plain values with a fixed function table. Documents come
// from anywhere, so nothing here can reach outside the tables.

export type ExprValue = number | string | boolean | ExprValue[];
export type Variables = Readonly<Record<string, ExprValue>>;

export type Token =
  | { type: 'num'; value: number }
  | { type: 'str'; value: string }
  | { type: 'bool'; value: boolean }
  | { type: 'ident'; value: string }
  | { type: 'op'; value: string }
  | { type: 'lparen' | 'rparen' | 'lbracket' | 'rbracket' | 'comma' };

export type ExprNode =
  | { readonly type: 'num'; readonly value: number }
  | { readonly type: 'str'; readonly value: string }
  | { readonly type: 'bool'; readonly value: boolean }
  | { readonly type: 'array'; readonly elements: readonly ExprNode[] }
  | { readonly type: 'ident'; readonly name: string }
  | { readonly type: 'call'; readonly name: string; readonly args: readonly ExprNode[] }
  | { readonly type: 'unaryop'; readonly op: '-' | '!'; readonly operand: ExprNode }
  | { readonly type: 'binop'; readonly op: string; readonly left: ExprNode; readonly right: ExprNode }
  | { readonly type: 'ternary'; readonly cond: ExprNode; readonly then: ExprNode; readonly else_: ExprNode };

/** The text form of a value (numbers in their shortest round-trip form). */
export function textForm(value: ExprValue): string {
  if (Array.isArray(value)) return value.map(textForm).join(',');
  return String(value);
}

/** Reads a value as a number; texts follow the numeric-literal rules of the language. */
export function toNumber(value: ExprValue): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'boolean') return value ? 1 : 0;
  return Number(textForm(value));
}

export function isTruthy(value: ExprValue): boolean {
  if (typeof value === 'number') return value !== 0 && !Number.isNaN(value);
  if (typeof value === 'string') return value !== '';
  if (typeof value === 'boolean') return value;
  return true;
}

const TWO_CHAR_OPS = ['==', '!=', '<=', '>=', '**', '&&', '||'];
const ONE_CHAR_OPS = '+-*/^%<>?:!';
const PUNCTUATION: Record<string, Token['type']> = {
  '(': 'lparen',
  ')': 'rparen',
  '[': 'lbracket',
  ']': 'rbracket',
  ',': 'comma',
};
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9';
const WORD_START = /[\p{L}_]/u;
const WORD_PART = /[\p{L}0-9_]/u;

export function tokenizeExpression(text: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (/\s/u.test(c)) {
      i++;
    } else if (c === '#') {
      while (i < text.length && text[i] !== '\n') i++;
    } else if (isDigit(c) || (c === '.' && isDigit(text[i + 1]))) {
      const start = i;
      let dots = 0;
      while (i < text.length && (isDigit(text[i]) || text[i] === '.')) {
        if (text[i] === '.' && ++dots > 1) break;
        i++;
      }
      if (text[i] === 'e' || text[i] === 'E') {
        i++;
        if (text[i] === '+' || text[i] === '-') i++;
        while (isDigit(text[i])) i++;
      }
      tokens.push({ type: 'num', value: parseFloat(text.slice(start, i)) });
    } else if (c === '"' || c === "'") {
      let value = '';
      let j = i + 1;
      let closed = false;
      while (j < text.length) {
        const d = text[j];
        if (d === c) {
          closed = true;
          break;
        }
        if (d === '\\' && j + 1 < text.length) {
          const next = text[j + 1];
          value += next === 'n' ? '\n' : next === 't' ? '\t' : next;
          j += 2;
        } else {
          value += d;
          j++;
        }
      }
      if (!closed) throw new Error('Unterminated string literal');
      tokens.push({ type: 'str', value });
      i = j + 1;
    } else if (WORD_START.test(c)) {
      const start = i;
      while (i < text.length && WORD_PART.test(text[i])) i++;
      const word = text.slice(start, i);
      if (word === 'true' || word === 'false') tokens.push({ type: 'bool', value: word === 'true' });
      else tokens.push({ type: 'ident', value: word });
    } else if (PUNCTUATION[c]) {
      tokens.push({ type: PUNCTUATION[c] } as Token);
      i++;
    } else if (TWO_CHAR_OPS.includes(text.slice(i, i + 2))) {
      const op = text.slice(i, i + 2);
      tokens.push({ type: 'op', value: op === '**' ? '^' : op });
      i += 2;
    } else if (ONE_CHAR_OPS.includes(c)) {
      tokens.push({ type: 'op', value: c });
      i++;
    } else {
      throw new Error(`Unexpected character '${c}' at position ${i}`);
    }
  }
  return tokens;
}

function tokenJson(token: Token): string {
  return 'value' in token
    ? JSON.stringify({ type: token.type, value: token.value })
    : JSON.stringify({ type: token.type });
}

class ExpressionParser {
  pos = 0;
  constructor(readonly tokens: Token[]) {}

  private peek(): Token | undefined {
    return this.tokens[this.pos];
  }
  private isOp(...ops: string[]): string | null {
    const t = this.peek();
    return t?.type === 'op' && ops.includes(t.value) ? t.value : null;
  }
  private isType(type: Token['type']): boolean {
    return this.peek()?.type === type;
  }

  parseExpression(): ExprNode {
    return this.parseTernary();
  }
  private parseTernary(): ExprNode {
    const cond = this.parseLogicalOr();
    if (!this.isOp('?')) return cond;
    this.pos++;
    const then = this.parseExpression();
    if (!this.isOp(':')) throw new Error('Expected : in ternary expression');
    this.pos++;
    const else_ = this.parseExpression();
    return { type: 'ternary', cond, then, else_ };
  }
  private binary(next: () => ExprNode, ops: string[]): ExprNode {
    let left = next();
    for (let op = this.isOp(...ops); op; op = this.isOp(...ops)) {
      this.pos++;
      left = { type: 'binop', op, left, right: next() };
    }
    return left;
  }
  private parseLogicalOr(): ExprNode {
    return this.binary(() => this.parseLogicalAnd(), ['||']);
  }
  private parseLogicalAnd(): ExprNode {
    return this.binary(() => this.parseEquality(), ['&&']);
  }
  private parseEquality(): ExprNode {
    return this.binary(() => this.parseComparison(), ['==', '!=']);
  }
  private parseComparison(): ExprNode {
    return this.binary(() => this.parseAdditive(), ['<', '>', '<=', '>=']);
  }
  private parseAdditive(): ExprNode {
    return this.binary(() => this.parseMultiplicative(), ['+', '-']);
  }
  private parseMultiplicative(): ExprNode {
    return this.binary(() => this.parseUnary(), ['*', '/', '%']);
  }
  private parseUnary(): ExprNode {
    const op = this.isOp('-', '!');
    if (op === '-' || op === '!') {
      this.pos++;
      return { type: 'unaryop', op, operand: this.parseUnary() };
    }
    return this.parsePower();
  }
  private parsePower(): ExprNode {
    const base = this.parsePrimary();
    if (!this.isOp('^')) return base;
    this.pos++;
    return { type: 'binop', op: '^', left: base, right: this.parseUnary() };
  }
  private list(close: Token['type'], error: string): ExprNode[] {
    const items: ExprNode[] = [];
    if (this.isType(close)) {
      this.pos++;
      return items;
    }
    for (;;) {
      items.push(this.parseExpression());
      if (this.isType('comma')) {
        this.pos++;
        continue;
      }
      if (!this.isType(close)) throw new Error(error);
      this.pos++;
      return items;
    }
  }
  private parsePrimary(): ExprNode {
    const token = this.peek();
    if (!token) throw new Error('Unexpected end of expression');
    switch (token.type) {
      case 'num':
      case 'str':
      case 'bool':
        this.pos++;
        return { type: token.type, value: token.value } as ExprNode;
      case 'lbracket':
        this.pos++;
        return { type: 'array', elements: this.list('rbracket', "Expected ']' to close array literal") };
      case 'lparen': {
        this.pos++;
        const inner = this.parseExpression();
        if (!this.isType('rparen')) throw new Error("Expected ')'");
        this.pos++;
        return inner;
      }
      case 'ident':
        this.pos++;
        if (this.isType('lparen')) {
          this.pos++;
          return {
            type: 'call',
            name: token.value,
            args: this.list('rparen', `Expected ')' in call to ${token.value}()`),
          };
        }
        return { type: 'ident', name: token.value };
      default:
        throw new Error(`Unexpected token: ${tokenJson(token)}`);
    }
  }
}

export function parseExpressionText(text: string): ExprNode {
  const parser = new ExpressionParser(tokenizeExpression(text));
  const node = parser.parseExpression();
  if (parser.pos < parser.tokens.length) throw new Error(`Unexpected trailing tokens at position ${parser.pos}`);
  return node;
}

export const expressionConstants: Readonly<Record<string, number>> = Object.freeze({
  pi: Math.PI,
  e: Math.E,
  tau: 2 * Math.PI,
  inf: Infinity,
  nan: NaN,
});

type ExprFunction = (args: ExprValue[]) => ExprValue;
const num = (args: ExprValue[], i: number) => (i < args.length ? toNumber(args[i]) : NaN);
const nums = (args: ExprValue[]) => args.map(toNumber);
const unary =
  (f: (x: number) => number): ExprFunction =>
  (args) =>
    f(num(args, 0));
const clamp = (x: number, lo: number, hi: number) => Math.min(Math.max(x, lo), hi);

export const expressionFunctions: Readonly<Record<string, ExprFunction>> = Object.freeze({
  abs: unary(Math.abs),
  sqrt: unary(Math.sqrt),
  cbrt: unary(Math.cbrt),
  pow: (a) => Math.pow(num(a, 0), num(a, 1)),
  exp: unary(Math.exp),
  ln: unary(Math.log),
  log: (a) => (a.length < 2 ? Math.log10(num(a, 0)) : Math.log(num(a, 0)) / Math.log(num(a, 1))),
  log2: unary(Math.log2),
  log10: unary(Math.log10),
  sin: unary(Math.sin),
  cos: unary(Math.cos),
  tan: unary(Math.tan),
  asin: unary(Math.asin),
  acos: unary(Math.acos),
  atan: unary(Math.atan),
  atan2: (a) => Math.atan2(num(a, 0), num(a, 1)),
  round: (a) => {
    if (a.length < 2) return Math.round(num(a, 0));
    const scale = Math.pow(10, num(a, 1));
    return Math.round(num(a, 0) * scale) / scale;
  },
  floor: unary(Math.floor),
  ceil: unary(Math.ceil),
  trunc: unary(Math.trunc),
  sign: unary(Math.sign),
  min: (a) => Math.min(...nums(a)),
  max: (a) => Math.max(...nums(a)),
  sum: (a) => nums(a).reduce((s, x) => s + x, 0),
  avg: (a) => (a.length === 0 ? 0 : nums(a).reduce((s, x) => s + x, 0) / a.length),
  clamp: (a) => clamp(num(a, 0), num(a, 1), num(a, 2)),
  mod: (a) => {
    const x = num(a, 0);
    const n = num(a, 1);
    return n === 0 ? NaN : ((x % n) + n) % n;
  },
  lerp: (a) => num(a, 0) + (num(a, 1) - num(a, 0)) * num(a, 2),
  mix: (a) => num(a, 0) + (num(a, 1) - num(a, 0)) * num(a, 2),
  smoothstep: (a) => {
    const r = clamp((num(a, 2) - num(a, 0)) / (num(a, 1) - num(a, 0)), 0, 1);
    return r * r * (3 - 2 * r);
  },
  deg: (a) => (num(a, 0) * 180) / Math.PI,
  rad: (a) => (num(a, 0) * Math.PI) / 180,
  if: (a) => (isTruthy(a[0] ?? NaN) ? (a[1] ?? NaN) : (a[2] ?? NaN)),
  select: (a) => {
    const list = a[1];
    const index = Math.round(num(a, 0));
    return Array.isArray(list) && index >= 0 && index < list.length ? list[index] : NaN;
  },
  concat: (a) => a.map(textForm).join(''),
  len: (a) => (a.length ? textForm(a[0]).length : textForm(NaN).length),
  upper: (a) => textForm(a[0] ?? NaN).toUpperCase(),
  lower: (a) => textForm(a[0] ?? NaN).toLowerCase(),
});

/** Loose equality: same kinds compare directly; otherwise numerically when both read as numbers, else by text. */
export function looseEquals(a: ExprValue, b: ExprValue): boolean {
  const kind = (v: ExprValue) => (Array.isArray(v) ? 'array' : typeof v);
  if (kind(a) === kind(b)) return a === b;
  const na = typeof a === 'string' ? toNumber(a) : a;
  const nb = typeof b === 'string' ? toNumber(b) : b;
  if (typeof na === 'number' && typeof nb === 'number' && !Number.isNaN(na) && !Number.isNaN(nb)) return na === nb;
  return textForm(a) === textForm(b);
}

function compare(op: string, a: ExprValue, b: ExprValue): boolean {
  const left = Array.isArray(a) ? textForm(a) : a;
  const right = Array.isArray(b) ? textForm(b) : b;
  let x: number | string;
  let y: number | string;
  if (typeof left === 'string' && typeof right === 'string') {
    x = left;
    y = right;
  } else {
    x = toNumber(left);
    y = toNumber(right);
    if (Number.isNaN(x) || Number.isNaN(y)) return false;
  }
  return op === '<' ? x < y : op === '>' ? x > y : op === '<=' ? x <= y : x >= y;
}

function arithmetic(op: string, a: ExprValue, b: ExprValue): ExprValue {
  if (op === '+') {
    if (typeof a === 'string' || typeof b === 'string') return textForm(a) + textForm(b);
    return typeof a === 'number' && typeof b === 'number' ? a + b : NaN;
  }
  if (typeof a !== 'number' || typeof b !== 'number') return NaN;
  switch (op) {
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      return a / b;
    case '%':
      return a % b;
    default:
      return Math.pow(a, b);
  }
}

function lookup(name: string, variables: Variables): ExprValue {
  if (Object.hasOwn(variables, name)) {
    const value = variables[name];
    if (typeof value === 'string' && value.trim() !== '') {
      const n = Number(value);
      if (Number.isFinite(n)) return n;
    }
    return value;
  }
  if (Object.hasOwn(expressionConstants, name)) return expressionConstants[name];
  throw new Error(`Undefined variable: ${name}`);
}

export function evaluateExpression(node: ExprNode, variables: Variables): ExprValue {
  switch (node.type) {
    case 'num':
    case 'str':
    case 'bool':
      return node.value;
    case 'array':
      return node.elements.map((e) => evaluateExpression(e, variables));
    case 'ident':
      return lookup(node.name, variables);
    case 'call': {
      if (!Object.hasOwn(expressionFunctions, node.name)) throw new Error(`Undefined function: ${node.name}()`);
      const fn = expressionFunctions[node.name];
      return fn(node.args.map((a) => evaluateExpression(a, variables)));
    }
    case 'unaryop': {
      const v = evaluateExpression(node.operand, variables);
      if (node.op === '!') return !isTruthy(v);
      return typeof v === 'number' ? -v : NaN;
    }
    case 'ternary':
      return isTruthy(evaluateExpression(node.cond, variables))
        ? evaluateExpression(node.then, variables)
        : evaluateExpression(node.else_, variables);
    case 'binop': {
      const left = evaluateExpression(node.left, variables);
      if (node.op === '&&') return isTruthy(left) ? evaluateExpression(node.right, variables) : left;
      if (node.op === '||') return isTruthy(left) ? left : evaluateExpression(node.right, variables);
      const right = evaluateExpression(node.right, variables);
      if (node.op === '==') return looseEquals(left, right);
      if (node.op === '!=') return !looseEquals(left, right);
      if (['<', '>', '<=', '>='].includes(node.op)) return compare(node.op, left, right);
      return arithmetic(node.op, left, right);
    }
  }
}

export function evaluateOrNaN(node: ExprNode, variables: Variables): ExprValue {
  try {
    return evaluateExpression(node, variables);
  } catch {
    return NaN;
  }
}

function typeName(value: ExprValue): string {
  return Array.isArray(value) ? 'object' : typeof value;
}

/** Evaluates a text to a finite number or fails saying what it gave instead. */
export function safeEval(text: string, variables: Variables): number {
  const value = evaluateOrNaN(parseExpressionText(text), variables);
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  throw new Error(
    `safeEval: expression ${JSON.stringify(text)} did not return a finite number (got ${typeName(value)}: ${textForm(value)})`,
  );
}

function formatNumber(n: number): string {
  if (Number.isInteger(n) || !Number.isFinite(n)) return textForm(n);
  return textForm(Number(n.toPrecision(6)));
}

/** The text a placeholder is replaced with: numbers (and numeric texts) with at most 6 significant digits. */
export function formatValue(value: ExprValue): string {
  if (typeof value === 'number') return formatNumber(value);
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    if (Number.isFinite(n)) return formatNumber(n);
  }
  return textForm(value);
}
