// The document pieces of the system prompt: the opening, the intent of a request, the
// current and related documents within their budgets, the authoring instructions and the
// protocol section lookup.

import { backendCommands } from '../../core/channel/backendCommands';
import type { ZephIndex } from '../library/zephIndex';
import type { TesselSpecSection } from '../protocol';

export const CURRENT_DOC_CHARS = 6000;
export const RELATED_DOC_COUNT = 4;
export const RELATED_DOC_CHARS = 1000;
export const RELATED_TOTAL_CHARS = 4000;
export const TESSEL_SECTION_CHARS = 12000;

export const DEFAULT_ASSISTANT_NAME = 'KOVA AI';
export const assistantDisplayName = (name: string | undefined) => name?.trim() || DEFAULT_ASSISTANT_NAME;

export function assistantSystemIntro(name: string): string {
  const who = assistantDisplayName(name);
  return [
    `You are ${who}, the knowledge management and analysis assistant built into Kova MD. Your job is to help the user organize, search, understand, and analyze their own Markdown knowledge base — and to author interactive documents on request.`,
    'Principles: 1) Answer primarily from the provided document context and past conversations; never fabricate content that was not provided. 2) Call the tools to search the knowledge base when you need more information. 3) Keep answers concise, well-organized, and actionable. 4) If the knowledge base does not have it or you are unsure, say plainly that you do not know — do not guess.',
  ].join('\n');
}

export const KNOWLEDGE_WORDS = [
  '什么',
  '为什么',
  '怎么',
  '哪些',
  '总结',
  '分析',
  '解释',
  '写',
  '改',
  '加',
  '找',
  '搜',
  '查',
  '翻译',
  '对比',
  '评价',
  '表格',
  '图表',
  '文档里',
  '内容',
  '笔记',
  '草稿',
  '报告',
  'what',
  'why',
  'how',
  'which',
  'summar',
  'analy',
  'explain',
  'write',
  'edit',
  'add',
  'find',
  'search',
  'translate',
  'compare',
  'table',
  'chart',
  'content',
  'note',
  'draft',
  'report',
  'document',
];

export const DRIVE_WORDS = [
  '打开',
  '关闭',
  '切换',
  '切到',
  '切回',
  '调大',
  '调小',
  '放大',
  '缩小',
  '保存',
  '新建',
  '跳转',
  '滚动',
  '最小化',
  '最大化',
  '主题',
  '字号',
  '字体',
  '边栏',
  '标签页',
  '书签',
  '插件',
  '设置里',
  '深色',
  '浅色',
  'open',
  'close',
  'switch',
  'toggle',
  'save',
  'goto',
  'scroll',
  'theme',
  'font size',
  'sidebar',
  'panel',
  'bookmark',
  'plugin',
  'dark mode',
  'light mode',
];

export function classifyIntent(text: string): 'drive' | 'knowledge' {
  const t = text.trim().toLowerCase();
  if (!t || KNOWLEDGE_WORDS.some((w) => t.includes(w))) return 'knowledge';
  const drives = DRIVE_WORDS.some((w) => t.includes(w)) || /settings?\b/.test(t);
  return t.length <= 60 && drives ? 'drive' : 'knowledge';
}

export function fileBaseName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const at = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return at < 0 ? trimmed : trimmed.slice(at + 1);
}

export function truncateForContext(text: string, limit: number): string {
  const chars = [...text];
  if (chars.length <= limit) return text;
  return `${chars.slice(0, limit).join('')}\n…(truncated; full text ${chars.length} chars)`;
}

/** What the context needs of the plugin and the library. */
export interface ContextHost {
  activeDocument(): string | null;
  activeTabKind(): string | null;
  execute(id: string, args?: unknown): Promise<unknown>;
  library: { hydrate(): Promise<void>; index: Pick<ZephIndex, 'related'> };
  readFile?(path: string): Promise<string>;
}

export function currentDocumentHint(host: ContextHost): string | null {
  const path = host.activeDocument();
  if (!path) return null;
  return `## Current document: ${fileBaseName(path)} (content not loaded for this request — call kova.core.getDocContent if you need it)`;
}

export async function readContextFile(host: ContextHost, path: string): Promise<string | null> {
  try {
    const text = await (host.readFile ?? backendCommands.readFile)(path);
    return text.trim() ? text : null;
  } catch {
    return null;
  }
}

export interface DocumentContext {
  blocks: string[];
  sources: string[];
}

export async function buildDocumentContext(host: ContextHost, _text: string, scale = 1): Promise<DocumentContext> {
  const blocks: string[] = [];
  const sources: string[] = [];
  const seen = new Set<string>();
  const active = host.activeDocument();
  try {
    const reply = await host.execute('kova.core.getDocContent');
    if (typeof reply === 'string') {
      const doc = JSON.parse(reply) as { name?: string; path?: string | null; content?: string };
      if (doc.content) {
        const label = doc.path ? fileBaseName(doc.path) : `${doc.name || 'draft'} (unsaved draft)`;
        blocks.push(`## Current document: ${label}\n\n${truncateForContext(doc.content, CURRENT_DOC_CHARS * scale)}`);
        sources.push(doc.path || doc.name || 'unsaved draft');
        if (doc.path) seen.add(doc.path);
      }
    }
  } catch {
    // no document tab, a locked document or no JSON: read the file below
  }
  if (blocks.length === 0 && active) {
    const text = await readContextFile(host, active);
    if (text) {
      blocks.push(
        `## Current document: ${fileBaseName(active)}\n\n${truncateForContext(text, CURRENT_DOC_CHARS * scale)}`,
      );
      sources.push(active);
      seen.add(active);
    }
  }
  if (active) {
    try {
      await host.library.hydrate();
      let used = 0;
      const related = host.library.index.related(active, scale > 1 ? 8 : RELATED_DOC_COUNT);
      for (const doc of related) {
        if (used >= RELATED_TOTAL_CHARS * scale || seen.has(doc.path)) continue;
        const text = await readContextFile(host, doc.path);
        if (!text) continue;
        const cut = truncateForContext(text, RELATED_DOC_CHARS * scale);
        blocks.push(`## Related document: ${fileBaseName(doc.path)} (relevance ${doc.score.toFixed(1)})\n\n${cut}`);
        sources.push(doc.path);
        seen.add(doc.path);
        used += [...cut].length;
      }
    } catch {
      // keep what was gathered
    }
  }
  return { blocks, sources };
}

export const KNOWLEDGE_HEADING =
  '# User knowledge-base context (answer from this; do not fabricate content that was not provided)';

let specSections: Promise<TesselSpecSection[]> | null = null;
/** The protocol reference is large: it loads with the first lookup or prompt. */
export function loadSpecSections(): Promise<TesselSpecSection[]> {
  specSections ??= import('../protocol').then((m) => m.tesselSpecSections());
  return specSections;
}

const sectionNumbered = (sections: TesselSpecSection[], n: string) =>
  sections.find((s) => s.title.startsWith(`${n}.`)) ?? null;

function sectionList(sections: TesselSpecSection[]): string {
  return sections.map((s) => `- ${s.title}`).join('\n');
}

function cutSection(body: string): string {
  return body.length <= TESSEL_SECTION_CHARS
    ? body
    : `${body.slice(0, TESSEL_SECTION_CHARS)}\n…(section truncated; ask for a narrower topic)`;
}

function occurrences(haystack: string, needle: string): number {
  let count = 0;
  for (let at = haystack.indexOf(needle); at >= 0 && count < 20; at = haystack.indexOf(needle, at + needle.length))
    count += 1;
  return count;
}

export async function lookUpTesselSection(topic: unknown): Promise<string> {
  if (typeof topic !== 'string') throw new Error('tesselSpec requires {topic} as text');
  const sections = await loadSpecSections();
  const clean = topic.trim().toLowerCase();
  const listing = () =>
    `TESSEL protocol sections (call again with {"topic": "..."} — a section number or keywords):\n${sectionList(sections)}`;
  if (!clean) return listing();
  const number = /^(?:§\s*)?(\d+)\.?$/.exec(clean);
  let words = clean.split(/\s+/);
  if (number) {
    const found = sectionNumbered(sections, number[1]);
    if (found) return cutSection(found.body);
    words = [number[1]];
  }
  let best: TesselSpecSection | null = null;
  let bestScore = 0;
  for (const section of sections) {
    const title = section.title.toLowerCase();
    const body = section.body.toLowerCase();
    let score = 0;
    for (const word of words) score += (title.includes(word) ? 100 : 0) + occurrences(body, word);
    if (score > bestScore) {
      best = section;
      bestScore = score;
    }
  }
  if (!best) return `No protocol section matched "${topic}". Sections:\n${sectionList(sections)}`;
  return cutSection(best.body);
}

const RUNEL_PRIMER = [
  '# Runel notation (reading and writing runel blocks)',
  'Runel statements are directed edges: a bracketed source name, "->", a bracketed target name, then a modifier list "::mod(key=value, ...)".',
  'Anchors are named concept nodes (PascalCase or underscores; Unicode allowed). The arrow is directional.',
  'Every edge should carry one field naming the relation kind — the most specific of: is_a (classification), action (behaviour or causation), role (function), status, phase, and relation (generic, last resort).',
  'Common extra fields: confidence (0 to 1), description, source, strength (0 to 1, causal edges only).',
  'Example: [Photosynthesis]->[Glucose]::mod(action="produces", confidence=0.95, description="Plants turn light, water and CO2 into glucose")',
  'Kova MD renders runel fences with their own syntax highlighting; the notation suits knowledge structure, concept maps and design facts.',
].join('\n');

const AUTHORING_WORKFLOW = [
  '# Authoring workflow (how to deliver interactive documents in Kova MD)',
  '1. When unsure of any syntax, first call kova.ai.tesselSpec with a topic (a section number or words such as chart, drag, quiz, expressions) and get the syntax right before writing.',
  '2. Deliver a new document in ONE call of kova.core.newDraft with the full Markdown as content and a filename. It validates the protocol blocks itself, opens the document in a new tab, and when the content is invalid returns the exact issues and creates nothing — fix them and call it again. Do not call kova.ai.validateTessel first: that sends the whole document twice and can use up the reply budget.',
  "3. Follow-ups about a delivered document work on the open document and never create it again: change one section with kova.core.replaceSection (heading, and the new section with its heading line as content — preferred for targeted edits); add text at the end with kova.core.appendToDoc; replace the whole document only for restructuring with kova.core.setDocContent (in place, undoable with Ctrl+Z; reproduce every part not asked to change byte for byte); save with kova.core.save, optionally with a folder below the user's notes library, then quote the saved path to the user. Never answer a request to modify, save or move by sending the document again through kova.core.newDraft.",
  '4. kova.ai.validateTessel only serves to check a small fragment.',
  "5. kova.ai.listDocs and kova.ai.readDoc ground content in the user's own notes.",
  '6. The JSON arguments of a tool call stay on ONE line with escaped line breaks, and the closing fence of the kova-action block stands on its own line.',
  '7. A request for a draft or document (also in Chinese: 草稿, 文档, 写一篇) is delivered as a document through kova.core.newDraft, not as chat text.',
  '8. Write currency in prose as "USD 12M" or "1200 万美元" or with an escaped dollar sign: a pair of bare dollar signs renders as a math formula.',
].join('\n');

export async function authoringPrompt(): Promise<string> {
  const sections = await loadSpecSections().catch(() => [] as TesselSpecSection[]);
  const body = (n: string) => sectionNumbered(sections, n)?.body ?? '';
  return [
    '# Interactive document authoring (Tessel)',
    'You can author interactive and animated Markdown documents. Kova MD renders them through the Tessel protocol as fenced blocks inside ordinary Markdown: charts, interactive scenes (sliders, timers, drag), relationship graphs and star maps (the zoomable `graph` block), quizzes, branching stories, tabs, steppers, timelines and more.',
    AUTHORING_WORKFLOW,
    body('21'),
    body('16'),
    RUNEL_PRIMER,
  ]
    .filter((part) => part !== '')
    .join('\n\n');
}
