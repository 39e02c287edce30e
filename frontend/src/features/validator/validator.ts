// Checks the Tessel fences of a Markdown text without rendering it: required
// attributes, declared variables, expressions that parse and evaluate, section
// markers, table columns, branch targets. Each issue names the line of its
// top-level fence; the report is the text the assistant reads.

import { compileChartFences } from '../tessel/charts/compileChartFences';
import { evaluateExpression, parseExpressionText } from '../tessel/expr/exprDSL';
import { validatorParsers, type VariableValue } from './blockParsers';

export interface ValidationIssue {
  line: number;
  block: string;
  message: string;
}

export interface ValidationResult {
  fences: number;
  checked: number;
  issues: ValidationIssue[];
  ok: boolean;
}

export interface TopLevelFence {
  info: string;
  body: string;
  /** 1-based line of the opening fence. */
  line: number;
}

type VariableMap = Map<string, VariableValue>;

export const checkedFenceKinds = [
  'layout',
  'timeline',
  'tabs',
  'stepper',
  'modal',
  'annotate',
  'runel',
  'image',
  'canvas',
  'table',
  'media',
  'quiz',
  'branch',
  'graph',
];

const VALID_NAME = /^[\p{L}_][\p{L}\p{N}_]*$/u;
const FENCE_LINE = /^(`{3,})(.*)$/;

export class TesselChecker {
  checked = 0;
  issues: ValidationIssue[] = [];
  line = 0;
  block = '';

  at(line: number, block: string): void {
    this.line = line;
    this.block = block;
  }

  fail(message: string): void {
    this.issues.push({ line: this.line, block: this.block, message });
  }

  check(condition: boolean, message: string): boolean {
    this.checked += 1;
    if (!condition) this.fail(message);
    return condition;
  }

  evalOk(expression: string, variables: VariableMap, label: string): VariableValue {
    this.checked += 1;
    try {
      const value = evaluateExpression(parseExpressionText(expression), Object.fromEntries(variables));
      return typeof value === 'number' || typeof value === 'string' ? value : NaN;
    } catch (err) {
      this.fail(`${label}: \`${expression.slice(0, 70)}\` → ${messageOf(err)}`);
      return NaN;
    }
  }
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function scanTopLevelFences(text: string): TopLevelFence[] {
  const lines = text.split('\n');
  const fences: TopLevelFence[] = [];
  let open: { run: number; info: string; index: number } | null = null;
  for (let i = 0; i < lines.length; i++) {
    const match = FENCE_LINE.exec(lines[i]);
    if (!open) {
      if (match) open = { run: match[1].length, info: match[2].trim(), index: i };
    } else if (match && match[1].length >= open.run && match[2].trim() === '') {
      fences.push({ info: open.info, body: lines.slice(open.index + 1, i).join('\n'), line: open.index + 1 });
      open = null;
    }
  }
  return fences;
}

export function parseValidatorAttrs(text: string): Record<string, string> {
  const attrs: Record<string, string> = {};
  for (const match of text.matchAll(/([\p{L}_][\p{L}\p{N}_-]*)\s*=\s*("[^"]*"|'[^']*'|[^\s]+)/gu)) {
    attrs[match[1]] = match[2].replace(/^["']/, '').replace(/["']$/, '');
  }
  return attrs;
}

export function parseAnchorPairs(text: string): [string, string][] {
  return [...text.matchAll(/\(\s*(-?[\d.]+)\s*,\s*("[^"]*"|'[^']*'|[^)]*)\)/g)].map((m) => [
    m[1],
    m[2].replace(/^["']/, '').replace(/["']$/, ''),
  ]);
}

const asNumber = (text: string | undefined): number | null =>
  text !== undefined && text.trim() !== '' && Number.isFinite(Number(text)) ? Number(text) : null;

interface InteractRun {
  checker: TesselChecker;
  namespaces: Map<string, VariableMap>;
}

/** The checks of one interact body, under the given label. */
export function checkInteractBody(body: string, label: string, run: InteractRun): void {
  const { checker } = run;
  let variables: VariableMap = new Map();
  const computed: { name: string; expression: string; map: VariableMap }[] = [];
  let template: { format: string; body: string } | null = null;
  const declared = (name: string) => variables.has(name);
  const nameOk = (name: string, what: string) =>
    checker.check(VALID_NAME.test(name), `${label}: bad ${what} name '${name}'`);

  for (const raw of body.split('\n')) {
    if (template) {
      template.body += `\n${raw}`;
      continue;
    }
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    let m: RegExpExecArray | null;
    if ((m = /^namespace\s+(\S+)$/.exec(line))) {
      if (!run.namespaces.has(m[1])) run.namespaces.set(m[1], new Map());
      variables = run.namespaces.get(m[1])!;
    } else if ((m = /^(slider|timer)\s+(\S+)\s+(.*)$/.exec(line))) {
      const [, kind, name, rest] = m;
      const attrs = parseValidatorAttrs(rest);
      nameOk(name, kind);
      checker.check(attrs.range !== undefined, `${label}: ${kind} ${name} missing range=`);
      const range = /^(-?[\d.]+)\.\.(-?[\d.]+)$/.exec(attrs.range ?? '');
      checker.check(range !== null, `${label}: ${kind} ${name} unparsable range '${attrs.range ?? 'undefined'}'`);
      variables.set(name, asNumber(attrs.default) ?? (range ? Number(range[1]) : 0));
    } else if ((m = /^(input|chip|select|toggle)\s+(\S+)\s+(.*)$/.exec(line))) {
      const [, kind, name, rest] = m;
      const attrs = parseValidatorAttrs(rest);
      nameOk(name, kind);
      if (kind === 'chip' || kind === 'select') {
        checker.check(attrs.options !== undefined, `${label}: ${kind} ${name} missing options=`);
      }
      variables.set(name, attrs.default ?? '');
    } else if ((m = /^computed\s+(\S+)\s*=\s*(.*)$/.exec(line))) {
      nameOk(m[1], 'computed');
      variables.set(m[1], 0);
      computed.push({ name: m[1], expression: m[2], map: variables });
    } else if ((m = /^(step|interpolate)\s+(\S+)(?:\s+over\s+(\S+))?\s*:\s*(.*)$/.exec(line))) {
      const anchors = parseAnchorPairs(m[4]);
      checker.check(anchors.length > 0, `${label}: ${m[1]} ${m[2]} has no (t, v) anchors`);
      const first = anchors[0]?.[1];
      variables.set(m[2], first === undefined ? '0' : (asNumber(first) ?? first));
    } else if ((m = /^rank\s+\[([^\]]*)\]\s+from\s+\[([^\]]*)\]$/.exec(line))) {
      const names = m[1].split(',');
      const values = m[2].split(',');
      checker.check(names.length === values.length, `${label}: rank name/value count mismatch`);
      for (const value of values) {
        checker.check(declared(value.trim()), `${label}: rank source '${value.trim()}' undeclared`);
      }
      for (const name of names) variables.set(name.trim(), 0);
    } else if ((m = /^appear-at\s+(\S+)(?:\s+over\s+\S+)?\s+at\s+\S+(?:\s+until\s+\S+)?$/.exec(line))) {
      variables.set(m[1], 0);
    } else if ((m = /^reveal\s+(\S+)(?:\s+over\s+\S+)?\s*:\s*(.*)$/.exec(line))) {
      const attrs = parseValidatorAttrs(m[2]);
      checker.check(attrs.to !== undefined, `${label}: reveal ${m[1]} missing to=`);
      variables.set(m[1], asNumber(attrs.from) ?? 0);
    } else if ((m = /^trail\s+(\S+)\s+lags=\[([^\]]*)\](?:\s+over\s+\S+)?\s*=\s*(.*)$/.exec(line))) {
      checker.check(m[2].trim() !== '', `${label}: trail ${m[1]} has no lags`);
      checker.evalOk(m[3].replaceAll('_lag', '0').replace(/\b_i\b/g, '0'), variables, `${label}: trail expr`);
      m[2].split(',').forEach((_, i) => variables.set(`${m![1]}_${i}`, 0));
    } else if ((m = /^morph\s+(\S+)\s+phase=(\S+)\s+paths=(.*)$/.exec(line))) {
      checker.check(m[3].trim().startsWith('['), `${label}: morph ${m[1]} paths not a list`);
      variables.set(m[1], 'M0,0');
    } else if ((m = /^drag\s+(.*)$/.exec(line))) {
      const attrs = parseValidatorAttrs(m[1]);
      for (const key of ['target', 'binds', 'mode']) {
        checker.check(attrs[key] !== undefined, `${label}: drag missing ${key}=`);
      }
      for (const name of (attrs.binds ?? '').split(',')) {
        checker.check(declared(name.trim()), `${label}: drag binds '${name.trim()}' undeclared`);
      }
    } else if ((m = /^pick\s+(\S+)$/.exec(line))) {
      checker.check(declared(m[1]), `${label}: pick '${m[1]}' undeclared`);
    } else if ((m = /^template\s+([\w-]+):\s?([\s\S]*)$/.exec(line))) {
      template = { format: m[1], body: m[2] };
    } else if (computed.length > 0) {
      computed[computed.length - 1].expression += ` ${line}`;
    } else {
      checker.check(false, `${label}: unrecognized spec line: \`${line.slice(0, 60)}\``);
    }
  }

  for (const entry of computed) {
    const value = checker.evalOk(entry.expression, entry.map, `${label}: computed ${entry.name}`);
    entry.map.set(entry.name, value);
  }
  if (!checker.check(template !== null, `${label}: interact block has no template line`) || !template) return;
  const placeholders = [...template.body.matchAll(/\{([^{}]+)\}/g)].map((m) => m[1]);
  if (template.format === 'svg') {
    const text = template.body;
    for (let i = text.indexOf('<'); i >= 0; i = text.indexOf('<', i + 1)) {
      const context = text
        .slice(Math.max(0, i - 30), i + 11)
        .trim()
        .slice(-40);
      checker.check(
        /[A-Za-z/!?]/.test(text[i + 1] ?? ''),
        `${label}: §15.7 raw '<' in template body near \`${context}\``,
      );
    }
    for (const p of placeholders) checker.evalOk(p, variables, `${label}: placeholder`);
    return;
  }
  for (const p of placeholders) {
    try {
      parseExpressionText(p);
    } catch {
      continue; // JSON-shaped text of a chart template, say: not an expression
    }
    checker.evalOk(p, variables, `${label}: placeholder`);
  }
}

function checkAnnotate(body: string, label: string, checker: TesselChecker): void {
  const parts = body.split(/^---$/m);
  if (!checker.check(parts.length === 2, `${label}: annotate missing --- separator`)) return;
  const content = parts[0].trim();
  const length = [...content].length;
  for (const raw of parts[1].trim().split('\n')) {
    const line = raw.trim();
    const m = /^(\d+)-(\d+)\|(\w+)\|(.+)$/.exec(line);
    if (!checker.check(m !== null, `${label}: bad annotate line \`${line.slice(0, 40)}\``) || !m) continue;
    const start = Number(m[1]);
    const end = Number(m[2]);
    checker.check(
      start < end && end <= length,
      `${label}: annotate range ${start}-${end} out of bounds (len ${length})`,
    );
  }
}

export function checkContainerFence(fence: TopLevelFence, label: string, checker: TesselChecker): void {
  const [kind, ...restWords] = fence.info.split(/\s+/);
  const attrs = parseValidatorAttrs(restWords.join(' '));
  const { body } = fence;
  const parsers = validatorParsers();
  switch (kind) {
    case 'layout':
      checker.check(/^:::card/m.test(body), `${label}: layout block has no :::card`);
      return;
    case 'timeline': {
      const events = [...body.matchAll(/^:::event\s+(.*)$/gm)];
      checker.check(events.length > 0, `${label}: timeline has no :::event`);
      for (const event of events) {
        const a = parseValidatorAttrs(event[1]);
        checker.check(a.date !== undefined && a.title !== undefined, `${label}: :::event missing date/title`);
      }
      return;
    }
    case 'tabs':
      checker.check(/^:::tab\s+title=/m.test(body), `${label}: tabs block has no :::tab title=`);
      return;
    case 'stepper':
      checker.check(/^:::step\s+title=/m.test(body), `${label}: stepper block has no :::step title=`);
      return;
    case 'modal':
      checker.check(attrs.trigger !== undefined, `${label}: modal missing trigger=`);
      return;
    case 'annotate':
      checkAnnotate(body, label, checker);
      return;
    case 'table': {
      if (!parsers.table) return;
      const table = parsers.table(body);
      if (!checker.check(!('error' in table), `${label}: table parse failed: ${'error' in table ? table.error : ''}`))
        return;
      if ('error' in table) return;
      for (const column of table.columns) {
        checker.check(table.headers.includes(column), `${label}: table references unknown column '${column}'`);
      }
      return;
    }
    case 'media': {
      if (!parsers.media) return;
      const media = parsers.media(body);
      checker.check(!('error' in media), `${label}: media parse failed: ${'error' in media ? media.error : ''}`);
      return;
    }
    case 'quiz': {
      if (!parsers.quiz) return;
      const quiz = parsers.quiz(body);
      checker.check(!('error' in quiz), `${label}: quiz parse failed: ${'error' in quiz ? quiz.error : ''}`);
      return;
    }
    case 'branch': {
      if (!parsers.branch) return;
      const branch = parsers.branch(body, fence.info);
      const error = 'error' in branch ? branch.error : '';
      if (!checker.check(!error, `${label}: branch parse failed: ${error}`) || 'error' in branch) return;
      checker.check(branch.dangling.length === 0, `${label}: branch dangling targets: ${branch.dangling.join(', ')}`);
      return;
    }
    case 'graph': {
      if (!parsers.graph) return;
      const graph = parsers.graph(body);
      for (const error of graph.errors) checker.check(false, `${label}: ${error}`);
      checker.check(graph.parsed, `${label}: graph parse failed`);
      if (graph.errors.length === 0) checker.check(true, '');
      return;
    }
    default:
      checker.check(body.trim() !== '', `${label}: empty ${kind} block`);
  }
}

function checkChart(fence: TopLevelFence, label: string, run: InteractRun): void {
  const { checker } = run;
  const source = `\`\`\`${fence.info}\n${fence.body}\n\`\`\``;
  let md: string;
  let count = 0;
  try {
    ({ md, count } = compileChartFences(source));
  } catch (err) {
    md = `[chart compile error] ${messageOf(err)}`;
  }
  const failed = /\[chart compile error\] ?(.*)/.exec(md);
  checker.check(count === 1, `${label}: compiler did not consume the fence`);
  checker.check(!failed, `${label}: compile error: ${failed ? failed[1].slice(0, 80) || '?' : ''}`);
  for (const inner of scanTopLevelFences(md)) {
    if (inner.info === 'interact') checkInteractBody(inner.body, `${label}→interact`, run);
  }
}

export function validateTesselDocument(text: string): ValidationResult {
  const run: InteractRun = { checker: new TesselChecker(), namespaces: new Map() };
  const { checker } = run;
  let fences = 0;
  for (const fence of scanTopLevelFences(text)) {
    const kind = fence.info.split(/\s+/)[0];
    const label = `L${fence.line} ${kind}`;
    checker.at(fence.line, kind);
    try {
      if (kind === 'chart') {
        fences += 1;
        checkChart(fence, label, run);
      } else if (kind === 'interact') {
        fences += 1;
        checkInteractBody(fence.body, label, run);
      } else if (checkedFenceKinds.includes(kind)) {
        fences += 1;
        checkContainerFence(fence, label, checker);
      }
    } catch (err) {
      // A block reader that throws is a finding about this fence, never the end of the run.
      checker.check(false, `${label}: ${messageOf(err)}`);
    }
  }
  return { fences, checked: checker.checked, issues: checker.issues, ok: checker.issues.length === 0 };
}

export function validationReport(result: ValidationResult): string {
  if (result.ok) return `VALID — ${result.fences} Tessel fence(s), ${result.checked} checks passed.`;
  return [
    `INVALID — ${result.issues.length} issue(s) across ${result.fences} Tessel fence(s):`,
    ...result.issues.map((issue) => `- line ${issue.line} [${issue.block}] ${issue.message}`),
  ].join('\n');
}
