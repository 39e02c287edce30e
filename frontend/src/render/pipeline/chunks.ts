// Cuts a document into runs of top-level blocks that render alike alone and together: cuts
// fall only at blank lines before an unindented line that continues nothing (no list item,
// no open fence, math block, HTML comment or raw HTML element; an element open for longer than
// `HTML_HOLD_LIMIT` no longer holds them). The chunk renderer checks
// each chunk's parse and joins a chunk whose last block was still open with the next one.
// No cut follows a heading: the view may hold each chunk in an element of its own, and a
// heading stays beside the block its styles follow it with.
import { LIST_PART_MIN, startsListPart } from './listParts';

export interface Chunk {
  text: string;
  /** Offset of the chunk's first character in the document. */
  start: number;
  /** Lines of the document before the chunk. */
  lineOffset: number;
  /** Past one of the nesting limits: markers over the limit are shown as text. */
  capped: boolean;
  /** Raw HTML nested past its limit: the chunk's HTML is shown as text. */
  htmlAsText: boolean;
  /** Offsets in `text` where a long bullet list may be parsed on in a part of its own. */
  listParts: number[];
}

/** Quotes and list items deeper than this on one line are shown as text. */
export const CONTAINER_NESTING_LIMIT = 32;
/**
 * A list item indented by more columns than this is shown as text. Nesting by indentation costs the
 * parser work that grows with the depth times the lines under it; an item needs at least two columns
 * for each list it sits in, so this holds nesting across lines to the same depth as on one line.
 */
export const LIST_INDENT_LIMIT = 2 * CONTAINER_NESTING_LIMIT;
/** Raw HTML elements nested deeper than this make their part of the document show as text. */
export const HTML_NESTING_LIMIT = 256;
/**
 * Runs of emphasis or strike-through marks and ends of link labels one paragraph may hold; later
 * ones are shown as text. The parser matches each closing run by walking back over the paragraph
 * for its opener, and a link label's end by scanning the rest of it, so a line of 100 KB of
 * `a*a*…` took minutes; held to this many, its work grows with the text.
 */
export const INLINE_MARKS_LIMIT = 256;
/** Marks one run may hold: each pair of a long run nests once more, and each nesting reads the text inside again. */
export const MARK_RUN_LIMIT = 32;

// A chunk ends at the first cut once it holds MIN_CHUNK characters, or sooner, from
// MIN_PICKED_CHUNK on, at a cut that the lines around it pick. Counted only from the chunk's
// start, an edit that moved one cut moved every cut after it in a document of like sections:
// one key pressed there rendered the whole document again. Picked cuts depend on nothing but
// their lines, so the cuts after an edit fall where they fell before within a few chunks.
const MIN_CHUNK = 1024;
// An element left open this long is taken as never closed: the HTML parser closes it at the end
// of its chunk. A README's unclosed <table> held every later cut, making the last 1.5 MB of a
// 4 MB document one chunk that held the page for seconds.
export const HTML_HOLD_LIMIT = 64 * 1024;
const MIN_PICKED_CHUNK = 256;
const PICK_ONE_IN = 8;
const blankLine = /^[ \t]*\r?$/;
// An ATX heading, or a line that may underline a setext one.
const headingLine = /^ {0,3}(?:#{1,6}(?:[ \t]|\r?$)|=+[ \t]*\r?$|-+[ \t]*\r?$)/;
const listMarker = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|\r?$)/;
const fenceOpen = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const mathOpen = /^ {0,3}(\${2,})[^$]*$/;
const tag = /<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:\s[^<>]*)?>/g;
// Elements without an end tag, or whose end tag the HTML parser supplies itself.
const unbalanced = new Set([
  'area',
  'base',
  'br',
  'col',
  'embed',
  'hr',
  'img',
  'input',
  'link',
  'meta',
  'source',
  'track',
  'wbr',
  'p',
  'li',
  'dt',
  'dd',
  'tr',
  'td',
  'th',
  'thead',
  'tbody',
  'tfoot',
  'option',
  'optgroup',
  'rt',
  'rp',
  'colgroup',
  'caption',
]);

const htmlLineStart = /^ {0,3}<\/?[A-Za-z]/;
// Elements that hold others and close with an end tag, as documents write them.
const htmlElements = new Set(
  (
    'a abbr address article aside audio b bdi bdo blockquote button canvas center cite code data del details dfn ' +
    'dialog div dl em fieldset figcaption figure font footer form h1 h2 h3 h4 h5 h6 header hgroup i iframe ins ' +
    'kbd label legend main map mark math menu meter nav noscript object ol output picture pre progress q ruby s ' +
    'samp script section select small span strike strong style sub summary sup svg table template textarea time ' +
    'tt u ul var video'
  ).split(' '),
);

// Stand-ins of one UTF-16 unit each, so every offset and line of the text stays as it was.
const cappedMarks: Record<string, string> = {
  '>': '\uE003',
  '-': '\uE004',
  '*': '\uE005',
  '+': '\uE006',
  '.': '\uE007',
  ')': '\uE008',
  // \uE009 marks repeated definitions (below).
  _: '\uE00A',
  '~': '\uE00B',
  ']': '\uE00C',
};
const restoredMarks: Record<string, string> = Object.fromEntries(Object.entries(cappedMarks).map(([k, v]) => [v, k]));
export const cappedMarkPattern = /[\uE003-\uE008\uE00A-\uE00C]/g;

export function restoreCappedMarks(text: string): string {
  return text.replace(cappedMarkPattern, (ch) => restoredMarks[ch]);
}

const prefixStep = /[ \t]{0,3}(>|[-*+](?=[ \t])|\d{1,9}[.)](?=[ \t]))[ \t]?/y;
const indentedMarker = /([ \t]*)(?:[-*+]|\d{1,9}[.)])(?=[ \t]|\r?$)/y;

/** Columns of leading blanks, with tabs to the next multiple of four. */
function indentColumns(blanks: string): number {
  let columns = 0;
  for (const ch of blanks) columns = ch === '\t' ? columns + 4 - (columns % 4) : columns + 1;
  return columns;
}

/** One line with the container markers past the limit turned into stand-ins. */
function capLine(line: string): string | null {
  if (line.length <= CONTAINER_NESTING_LIMIT) return null;
  let depth = 0;
  let pos = 0;
  let out: string | null = null;
  prefixStep.lastIndex = 0;
  for (;;) {
    prefixStep.lastIndex = pos;
    const m = prefixStep.exec(line);
    if (!m) break;
    depth++;
    if (depth > CONTAINER_NESTING_LIMIT) {
      out ??= line.slice(0, pos);
      const marker = m[1];
      const last = marker[marker.length - 1];
      out += m[0].replace(marker, marker.slice(0, -1) + cappedMarks[last]);
    }
    pos = prefixStep.lastIndex;
  }
  indentedMarker.lastIndex = pos;
  const deep = indentedMarker.exec(line);
  if (deep && indentColumns(deep[1]) > LIST_INDENT_LIMIT) {
    const at = indentedMarker.lastIndex - 1;
    out ??= line.slice(0, pos);
    return out + line.slice(pos, at) + cappedMarks[line[at]] + line.slice(at + 1);
  }
  return out === null ? null : out + line.slice(pos);
}

/** What the inline bound has counted in the paragraph being read. */
interface InlineBudget {
  marks: number;
  /** Inside a table: each row is read on its own. */
  table: boolean;
}

// A line that ends the paragraph above it: a heading, or a list item that may interrupt one.
const paragraphStart = /^[ \t]*(?:>[ \t]?)*[ \t]*(?:#{1,6}(?:[ \t]|\r?$)|(?:[-+*]|1[.)])[ \t]+\S)/;
const tableDelimiterRow = /^[ \t]*(?:>[ \t]?)*[ \t]*\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*\r?$/;
const inlineMarks = /\*+|_+|~+|\]/g;
const wordCharacter = /[\p{L}\p{N}]/u;
const isWordCharacter = (ch: string | undefined) => ch !== undefined && wordCharacter.test(ch);

/** One line with the inline marks past the paragraph's budget (or past a run's length) turned into stand-ins. */
function boundInlineMarks(line: string, budget: InlineBudget): string | null {
  if (budget.table || paragraphStart.test(line)) budget.marks = 0;
  if (line.includes('|') && tableDelimiterRow.test(line)) budget.table = true;
  let out: string | null = null;
  let from = 0;
  inlineMarks.lastIndex = 0;
  for (let m = inlineMarks.exec(line); m; m = inlineMarks.exec(line)) {
    const run = m[0];
    const at = m.index;
    // An underscore inside a word neither opens nor closes anything.
    if (run[0] === '_' && isWordCharacter(line[at - 1]) && isWordCharacter(line[at + run.length])) continue;
    const keep = ++budget.marks > INLINE_MARKS_LIMIT ? 0 : Math.min(run.length, MARK_RUN_LIMIT);
    if (keep === run.length) continue;
    out = (out ?? '') + line.slice(from, at + keep) + cappedMarks[run[0]].repeat(run.length - keep);
    from = at + run.length;
  }
  return out === null ? null : out + line.slice(from);
}

// Fences whose body is Markdown of the document's own (cards, tabs, steps, events, dialogs).
const markdownFences = new Set(['layout', 'annotate', 'tabs', 'stepper', 'timeline', 'modal']);

interface Open {
  fence: { char: string; length: number; markdown: boolean } | null;
  math: number;
  comment: boolean;
  html: number;
}

function closesFence(line: string, fence: { char: string; length: number }): boolean {
  const m = /^ {0,3}(`{3,}|~{3,})[ \t]*\r?$/.exec(line);
  return m !== null && m[1][0] === fence.char && m[1].length >= fence.length;
}

/** Follows the open constructs across one line; returns the deepest raw HTML nesting seen. */
function follow(line: string, open: Open, keepHtml: boolean): number {
  if (open.fence) {
    if (closesFence(line, open.fence)) open.fence = null;
    return open.html;
  }
  if (open.math) {
    const m = /^ {0,3}(\${2,})[ \t]*\r?$/.exec(line);
    if (m && m[1].length >= open.math) open.math = 0;
    return open.html;
  }
  if (open.comment) {
    if (line.includes('-->')) open.comment = false;
    return open.html;
  }
  const fence = fenceOpen.exec(line);
  if (fence && !(fence[1][0] === '`' && fence[2].includes('`'))) {
    const word = /^[ \t]*([^\s`~{]+)/.exec(fence[2])?.[1].toLowerCase() ?? '';
    open.fence = { char: fence[1][0], length: fence[1].length, markdown: markdownFences.has(word) };
    return open.html;
  }
  const math = mathOpen.exec(line);
  if (math) {
    open.math = math[1].length;
    return open.html;
  }
  let deepest = open.html;
  // Tags count on the lines of raw HTML: a line that opens with one, or any line inside an
  // element left open. Prose that names "<file>" is no element.
  if (keepHtml && line.includes('<') && (open.html > 0 || htmlLineStart.test(line))) {
    const from = line.lastIndexOf('<!--');
    if (from >= 0 && !line.includes('-->', from + 4)) open.comment = true;
    tag.lastIndex = 0;
    for (let m = tag.exec(line); m; m = tag.exec(line)) {
      const name = m[2].toLowerCase();
      if (unbalanced.has(name) || m[0].endsWith('/>') || !(htmlElements.has(name) || name.includes('-'))) continue;
      if (m[1]) open.html = Math.max(0, open.html - 1);
      else deepest = Math.max(deepest, ++open.html);
    }
  }
  return deepest;
}

/** Whether the lines on either side of a cut pick it: one cut in `PICK_ONE_IN`, by a hash of their starts. */
function picksCut(before: string, after: string): boolean {
  let hash = 0x811c9dc5;
  for (const line of [before, after]) {
    for (let i = 0; i < line.length && i < 64; i++) hash = Math.imul(hash ^ line.charCodeAt(i), 0x01000193);
  }
  return (hash >>> 0) % PICK_ONE_IN === 0;
}

/** The document's chunks, in order; their texts joined are the document. */
export function splitChunks(text: string, keepHtml: boolean): Chunk[] {
  return [...chunksOf(text, keepHtml)];
}

/** The document's chunks one by one, so the first can render before the whole text was read. */
export function* chunksOf(text: string, keepHtml: boolean): Generator<Chunk, void, undefined> {
  const open: Open = { fence: null, math: 0, comment: false, html: 0 };
  let start = 0;
  let startLine = 0;
  let line = 0;
  let pos = 0;
  let afterBlank = false;
  let afterHeading = false;
  let capped: string[] | null = null;
  const budget: InlineBudget = { marks: 0, table: false };
  let deepest = 0;
  let cappedFrom = 0;
  let listParts: number[] = [];
  let lastPart = 0;
  let lastLine = '';
  const close = (end: number): Chunk => {
    let body = text.slice(start, end);
    if (capped) body = capped.join('') + body.slice(cappedFrom - start);
    const chunk: Chunk = {
      text: body,
      start,
      lineOffset: startLine,
      capped: capped !== null,
      htmlAsText: deepest > HTML_NESTING_LIMIT,
      listParts: listParts.map((at) => at - start),
    };
    listParts = [];
    capped = null;
    deepest = 0;
    return chunk;
  };
  while (pos <= text.length) {
    const nl = text.indexOf('\n', pos);
    const end = nl < 0 ? text.length : nl + 1;
    const lineText = text.slice(pos, nl < 0 ? text.length : nl);
    const blank = blankLine.test(lineText);
    if (open.html > 0 && !blank && afterBlank && pos - start >= HTML_HOLD_LIMIT) open.html = 0;
    if (
      !blank &&
      afterBlank &&
      !afterHeading &&
      (pos - start >= MIN_CHUNK || (pos - start >= MIN_PICKED_CHUNK && picksCut(lastLine, lineText))) &&
      !open.fence &&
      !open.math &&
      !open.comment &&
      open.html === 0 &&
      lineText[0] !== ' ' &&
      lineText[0] !== '\t' &&
      !listMarker.test(lineText)
    ) {
      yield close(pos);
      start = pos;
      startLine = line;
      lastPart = pos;
    }
    if (
      !blank &&
      !afterBlank &&
      pos - lastPart >= LIST_PART_MIN &&
      !open.fence &&
      !open.math &&
      !open.comment &&
      startsListPart(lineText)
    ) {
      listParts.push(pos);
      lastPart = pos;
    }
    if (blank) {
      budget.marks = 0;
      budget.table = false;
    } else {
      lastLine = lineText;
      afterHeading = !open.fence && !open.math && !open.comment && headingLine.test(lineText);
      const fenceBefore = open.fence;
      deepest = Math.max(deepest, follow(lineText, open, keepHtml));
      // Inside a fence only a Markdown body is bounded; its opening line starts a new paragraph.
      const markdownLine = !open.math && (open.fence === null || (open.fence === fenceBefore && open.fence.markdown));
      if (open.fence !== fenceBefore) budget.marks = 0;
      const nested = markdownLine ? capLine(lineText) : null;
      const marked = markdownLine ? boundInlineMarks(nested ?? lineText, budget) : null;
      const limited = marked ?? nested;
      if (limited !== null) {
        if (!capped) {
          capped = [];
          cappedFrom = start;
        }
        capped.push(text.slice(cappedFrom, pos), limited);
        cappedFrom = pos + lineText.length;
      }
    }
    afterBlank = blank;
    if (nl < 0) break;
    pos = end;
    line++;
  }
  yield close(text.length);
}

/** Two neighbouring chunks as one. */
export function joinChunks(a: Chunk, b: Chunk): Chunk {
  return {
    text: a.text + b.text,
    start: a.start,
    lineOffset: a.lineOffset,
    capped: a.capped || b.capped,
    htmlAsText: a.htmlAsText || b.htmlAsText,
    listParts: [...a.listParts, ...b.listParts.map((at) => at + a.text.length)],
  };
}

/** Label normalisation of link references, as the Markdown parser does it. */
export function normalizeLabel(value: string): string {
  return value
    .replace(/[\t\n\r ]+/g, ' ')
    .replace(/^ | $/g, '')
    .toLowerCase()
    .toUpperCase();
}

export interface Definitions {
  /** Normalised label to the line that defines it: of the source, or made from a definition the scan missed. */
  lines: Map<string, string>;
  /** Normalised label to the document offset of the line of its first definition. */
  firsts: Map<string, number>;
  /** Document offsets of definitions (their lines) whose label an earlier one defined already. */
  repeats: Set<number>;
  /** The document's definitions cannot be handed to chunks one line each. */
  wholeDocument: boolean;
  /**
   * Normalised labels of the footnotes defined, at the top level or inside a quote or a list
   * item. A call parses only where its label is defined, so a chunk that names one gets a
   * stand-in definition after its own text.
   */
  footnotes: Set<string>;
  /** Footnote definitions, a label defined again counted each time. */
  footnoteDefinitions: number;
}

/** Definitions no chunk is handed: the whole text renders in one run. */
export function wholeDocumentDefinitions(): Definitions {
  return {
    lines: new Map(),
    firsts: new Map(),
    repeats: new Set(),
    wholeDocument: true,
    footnotes: new Set(),
    footnoteDefinitions: 0,
  };
}

// Tried at the start of a line (after a line feed only, as the parser counts lines) that holds
// "]:". Scanning the whole text with a look-behind for the line start runs the script engine's
// slow regular-expression path: 30-60 ms on a 1 MB text, against 1-2 ms this way.
// Its destination starts with anything but the parser's own white space: a no-break space is
// part of it, where the script's "\S" would have missed the definition.
// A definition's label, on one line, then its colon.
const definitionLabel = String.raw`\[((?:[^\\[\]\n]|\\.){1,999})\]:`;
const definitionLine = new RegExp(` {0,3}${definitionLabel}[ \\t]*[^ \\t\\r\\n]`, 'y');
// A footnote definition at the top level, or inside a quote or a list item: one run lists both
// alike. A line of code that looks like one is found out by the chunks' parses.
const footnoteDefinition = /[ \t>]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)?[ \t>]*\[\^([^\]\s]+)\]:/y;

/** The line of `text` that starts at `from`, without its line feed. */
export function lineAt(text: string, from: number): string {
  const end = text.indexOf('\n', from);
  return text.slice(from, end < 0 ? text.length : end);
}

/** The link-reference and footnote definitions a chunk may need from elsewhere in the document. */
export function scanDefinitions(text: string): Definitions {
  const lines = new Map<string, string>();
  const firsts = new Map<string, number>();
  const repeats = new Set<number>();
  const footnotes = new Set<string>();
  let footnoteDefinitions = 0;
  if (!text.includes(']:')) return { lines, firsts, repeats, wholeDocument: false, footnotes, footnoteDefinitions };
  for (let at = text.indexOf(']:'); at >= 0;) {
    const offset = text.lastIndexOf('\n', at - 1) + 1;
    const line = lineAt(text, offset);
    at = text.indexOf(']:', offset + line.length);
    footnoteDefinition.lastIndex = offset;
    const footnote = footnoteDefinition.exec(text);
    if (footnote) {
      // The first definition of a label holds: the joiner keeps the first list item it meets.
      footnotes.add(normalizeLabel(footnote[1]));
      footnoteDefinitions++;
      continue;
    }
    definitionLine.lastIndex = offset;
    const m = definitionLine.exec(text);
    if (!m) continue;
    const label = normalizeLabel(m[1]);
    // A title on the next line: only the whole text reads it right.
    const next = offset + line.length < text.length ? lineAt(text, offset + line.length + 1) : '';
    if (/^[ \t]*["'(]/.test(next)) return wholeDocumentDefinitions();
    if (lines.has(label)) repeats.add(offset);
    else {
      lines.set(label, line.replace(/\r$/, ''));
      firsts.set(label, offset);
    }
  }
  return { lines, firsts, repeats, wholeDocument: false, footnotes, footnoteDefinitions };
}

const labelAt = new RegExp(definitionLabel, 'y');

/** The normalised label of the definition whose "[" is the first at or after `offset`. */
export function definitionLabelAt(text: string, offset: number): string | undefined {
  const open = text.indexOf('[', offset);
  if (open < 0) return undefined;
  labelAt.lastIndex = open;
  const m = labelAt.exec(text);
  return m ? normalizeLabel(m[1]) : undefined;
}

/** The text of a footnote's stand-in definition. */
const footnoteStandIn = 'x';

/** Marks a definition's label so that it defines nothing anyone names. */
export const repeatMark = '\uE009';

/**
 * The chunk's text with its repeated definitions made harmless: the first definition of a
 * label holds in the whole document, also in a chunk that repeats the label.
 */
export function withoutRepeats(chunk: Chunk, definitions: Definitions): string {
  if (definitions.repeats.size === 0) return chunk.text;
  const text = chunk.text;
  // The first character of each repeated label, in order; the text is cut once at all of them:
  // copied whole for each, a chunk of a megabyte with a thousand repeats took 1.7 s.
  const marked: number[] = [];
  for (const offset of definitions.repeats) {
    const at = offset - chunk.start;
    if (at >= 0 && at < text.length) marked.push(text.indexOf('[', at) + 1);
  }
  if (marked.length === 0) return text;
  marked.sort((a, b) => a - b);
  let out = '';
  let from = 0;
  for (const at of marked) {
    if (at < from) continue;
    out += text.slice(from, at) + repeatMark;
    from = at + 1;
  }
  return out + text.slice(from);
}

/**
 * Every text between a "[" and the next "]" with no other "[" between them (a backslash escapes
 * the character after it): a link label holds no unescaped bracket, so these are all a text may
 * name. Searching each chunk's whole text for each of a document's labels instead took 68 ms
 * against 20 over the 917 chunks of 1 MB of READMEs (93 labels), and handed the chunks three
 * times the definition lines to parse.
 */
function bracketedTexts(text: string): string[] {
  const found: string[] = [];
  let open = -1;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 92) i++;
    else if (code === 91) open = i;
    else if (code === 93 && open >= 0) {
      found.push(text.slice(open + 1, i));
      open = -1;
    }
  }
  return found;
}

// Both kept per chunk text, up to a bound, so that an edit does not read every other chunk's
// text again: the contexts while the document's definitions stay the same.
const KEPT_TEXTS = 16384;
const namedLabels = new Map<string, string[]>();
const contexts = new Map<string, string>();
let contextsFrom = '';
const definitionSignatures = new WeakMap<Definitions, string>();

function signatureOf(definitions: Definitions): string {
  let signature = definitionSignatures.get(definitions);
  if (signature === undefined) {
    signature = `${[...definitions.lines.values()].join('\n')}\u0001${[...definitions.footnotes].join('\n')}`;
    definitionSignatures.set(definitions, signature);
  }
  return signature;
}

/**
 * The definition lines whose labels the chunk's text may name, then a stand-in definition of
 * each footnote it may call (the renderer drops those again after the parse).
 */
export function definitionsFor(chunkText: string, definitions: Definitions): string {
  if ((definitions.lines.size === 0 && definitions.footnotes.size === 0) || !chunkText.includes('[')) return '';
  const signature = signatureOf(definitions);
  if (signature !== contextsFrom) {
    contexts.clear();
    contextsFrom = signature;
  }
  const kept = contexts.get(chunkText);
  if (kept !== undefined) return kept;
  let named = namedLabels.get(chunkText);
  if (named === undefined) {
    if (namedLabels.size >= KEPT_TEXTS) namedLabels.clear();
    named = [...new Set(bracketedTexts(chunkText).map(normalizeLabel))];
    namedLabels.set(chunkText, named);
  }
  const wanted: string[] = [];
  const calls: string[] = [];
  for (const label of named) {
    const line = definitions.lines.get(label);
    if (line !== undefined) wanted.push(line);
    if (label.startsWith('^') && definitions.footnotes.has(label.slice(1)))
      calls.push(`[${label}]: ${footnoteStandIn}`);
  }
  // Apart from the lines above, which would go on a stand-in's paragraph.
  const context = [wanted.join('\n'), ...calls].filter(Boolean).join('\n\n');
  if (contexts.size >= KEPT_TEXTS) contexts.clear();
  contexts.set(chunkText, context);
  return context;
}
