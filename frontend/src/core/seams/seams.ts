// What the frame uses of the front end's other parts: the renderer and
// editors, the canvas, the library, the cloud, the assistant, the help and
// the update service. Each entry is the interface the frame relies on; where
// the part has not arrived yet, a stand-in with that interface keeps the
// frame whole and does the least that is still correct.

import { createElement, type ComponentType } from 'react';

// ----- renderer and editors -----

import { readFrontMatterFields, stripFrontMatter } from '../../render';

export {
  DocumentView,
  setDocTitleLine,
  isCloudDocPath,
  readFrontMatterFields,
  resolveDocLayout,
  stripFrontMatter,
  useDocumentRenderer,
  useDocumentTheme,
} from '../../render';
export { SourceEditor } from '../../frame/seamViews';

export function isCanvasDocument(text: string): boolean {
  const layout = readFrontMatterFields(text).find((f) => f.key === 'layout')?.value;
  if (layout !== 'canvas' && layout !== 'freeform') return false;
  return /^\s*```canvas\n[\s\S]*?\n```\s*$/.test(stripFrontMatter(text));
}

export type Protection = { mode: 'read'; payload: string } | { mode: 'write'; hash: string } | null;

export function detectProtection(text: string): Protection {
  const fields = readFrontMatterFields(text);
  const mode = fields.find((f) => f.key === 'kova-protect')?.value;
  if (mode === 'read') {
    const fence = /```kova-encrypted\n([\s\S]*?)\n```/.exec(text);
    return { mode: 'read', payload: fence ? fence[1].trim() : '' };
  }
  if (mode === 'write') return { mode: 'write', hash: fields.find((f) => f.key === 'kova-protect-hash')?.value ?? '' };
  return null;
}

const PROTECTION_MISSING = 'document protection is not available in this build';

export async function buildReadProtectedText(_text: string, _password: string): Promise<string> {
  throw new Error(PROTECTION_MISSING);
}

// ----- cloud -----

export const CLOUD_BASE = 'https://cloud.kova.md';
export const CLOUD_SITE_HOST = 'cloud.kova.md';

export async function openCloudDoc(_slugOrUrl: string, _title?: string): Promise<void> {
  throw new Error('Kova Cloud is not available in this build');
}

export interface CloudDocInfo {
  id: string;
  slug: string;
  status: 'published' | 'unlisted' | 'private';
}

export const cloudDocMap = {
  version: 0,
  get(_path: string): CloudDocInfo | undefined {
    return undefined;
  },
  subscribe(_listener: () => void): () => void {
    return () => {};
  },
};

export function syncSavedDocToCloud(_path: string, _text: string): void {}

// ----- library -----

export const zephPersist = {
  async chartFolder(_path: string): Promise<void> {},
  async autoIngestNewDoc(_path: string): Promise<void> {},
  coveringRoot(_path: string): string | null {
    return null;
  },
  async ingestPaths(_paths: string[]): Promise<void> {},
};

// ----- canvas -----

export interface CanvasModel {
  nodes: { id: string; text: string; x?: number; y?: number; color?: string }[];
  edges: { from: string; to: string; rel?: string; label?: string }[];
}

export function newCanvasModel(): CanvasModel {
  return { nodes: [{ id: 'n1', text: 'Main idea', x: 0, y: 0 }], edges: [] };
}

export function serializeCanvas(model: CanvasModel): string {
  const nodes = model.nodes.map((n) => `${n.id}: ${n.text}`);
  const edges = model.edges.map((e) => `${e.from} -> ${e.to}${e.rel ? ` : ${e.rel}` : ''}`);
  return [...nodes, ...edges].join('\n');
}

/** Canvas lines as a document of their own: canvas layout and one canvas fence. */
export function canvasDocumentFromLines(lines: string): string {
  return `---\nlayout: canvas\n---\n\n\`\`\`canvas\n${lines}\n\`\`\`\n`;
}

export function serializeCanvasDocument(model: CanvasModel): string {
  return canvasDocumentFromLines(serializeCanvas(model));
}

export function canvasModelFromData(data: unknown): CanvasModel {
  const input = (data ?? {}) as { nodes?: unknown; edges?: unknown };
  const nodes: CanvasModel['nodes'] = [];
  const ids = new Set<string>();
  for (const raw of Array.isArray(input.nodes) ? input.nodes : []) {
    const node = raw as { id?: unknown; text?: unknown; color?: unknown };
    if (typeof node?.id !== 'string' || !node.id) {
      console.warn('canvasModelFromData: node has invalid/missing id — skipping');
      continue;
    }
    if (ids.has(node.id)) {
      console.warn(`canvasModelFromData: duplicate node id "${node.id}" — skipping`);
      continue;
    }
    ids.add(node.id);
    nodes.push({ id: node.id, text: String(node.text ?? ''), ...(typeof node.color === 'string' ? { color: node.color } : {}) });
  }
  const edges: CanvasModel['edges'] = [];
  for (const raw of Array.isArray(input.edges) ? input.edges : []) {
    const edge = raw as { from?: unknown; to?: unknown; rel?: unknown; label?: unknown };
    if (typeof edge?.from !== 'string' || typeof edge?.to !== 'string' || !ids.has(edge.from) || !ids.has(edge.to)) {
      console.warn('canvasModelFromData: edge to an unknown node — skipping');
      continue;
    }
    edges.push({ from: edge.from, to: edge.to, ...(typeof edge.rel === 'string' ? { rel: edge.rel } : {}) });
  }
  return { nodes, edges };
}

export function canvasFromRunel(_statements: string): CanvasModel {
  throw new Error('runel statements are not available in this build');
}

export interface CanvasTemplate {
  key: string;
  label: string;
  hint: string;
  source: string;
}

export const canvasTemplates: CanvasTemplate[] = [
  { key: 'mindmap', label: 'Mind map', hint: 'Central idea + branches', source: 'n1: Central idea' },
  { key: 'flowchart', label: 'Flowchart', hint: 'Start → steps → end', source: 'n1: Start\nn2: End\nn1 -> n2' },
  { key: 'kanban', label: 'Kanban', hint: 'To Do / Doing / Done', source: 'n1: To Do\nn2: Doing\nn3: Done' },
];

export { CanvasView } from '../../frame/seamViews';

// ----- help, tour, welcome -----

export async function loadWelcomeDocument(): Promise<string> {
  return '# Welcome to Kova MD\n\nOpen a Markdown file with Ctrl+O, or start a new one with Ctrl+N.\n';
}

let tourPending = false;
export function setTourPending(pending: boolean): void {
  tourPending = pending;
}
export function isTourPending(): boolean {
  return tourPending;
}

// ----- start-up of the other parts -----

export function installAgentChannel(): void {}
export function registerAgentCommands(_registry: unknown): void {}

/** The lazily loaded command modules; each registers its commands when it has loaded. */
export const lazyCommandModules: (() => Promise<{ register(): void }>)[] = [];

export function initUpdateService(): void {}
export async function checkForUpdates(_mode: 'dialog'): Promise<void> {
  throw new Error('the update service is not available in this build');
}
export function maybeOfferCrashReport(): void {}

export async function loadLocalPlugins(_folder: string): Promise<void> {}

/** Views the shell mounts that other parts draw; the stand-ins draw nothing. */
const nothing: ComponentType<Record<string, unknown>> = () => null;
export const ZephOnboarding = nothing as ComponentType<{ onDone(folder: string | null): void }>;
export const UnlockPrompt = nothing as ComponentType<{ tabId: string }>;
export const PasswordPrompt = nothing;
export const SettingsDialog = nothing;
export const AboutDialog = nothing;
export const CommandPalette = nothing;
export const StatusBar = nothing;
export const placeholder = (text: string) => createElement('div', { className: 'kova-placeholder' }, text);
