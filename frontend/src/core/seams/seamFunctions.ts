// The seams that are functions and data. Calls go through `current`, so a
// feature that provides its own implementation reaches every caller.

import { readFrontMatterFields, stripFrontMatter } from '../frontmatter';
import type { CommunityPluginEntry, LocalPluginError } from '../plugins/localPluginTypes';

// ----- canvas -----

export interface CanvasModel {
  viewport?: { x: number; y: number; zoom: number } | null;
  nodes: { id: string; text: string; x?: number | null; y?: number | null; color?: string | null }[];
  edges: { from: string; to: string; rel?: string; label?: string | null }[];
}

export interface CanvasTemplate {
  key: string;
  label: string;
  hint: string;
  source: string;
}

/** A canvas document: canvas (or freeform) layout and nothing but one canvas fence. */
export function isCanvasDocument(text: string): boolean {
  return current.isCanvasDocument(text);
}

function standInIsCanvasDocument(text: string): boolean {
  const layout = readFrontMatterFields(text).find((f) => f.key === 'layout')?.value;
  if (layout !== 'canvas' && layout !== 'freeform') return false;
  return /^\s*```canvas\n[\s\S]*?\n```\s*$/.test(stripFrontMatter(text));
}

/** Canvas lines as a document of their own: canvas layout and one canvas fence. */
export function canvasDocumentFromLines(lines: string): string {
  return `---\nlayout: canvas\n---\n\n\`\`\`canvas\n${lines}\n\`\`\`\n`;
}

export function serializeCanvasDocument(model: CanvasModel): string {
  return canvasDocumentFromLines(current.serializeCanvas(model));
}

/** Filled by the canvas part; the home page offers them. */
export const canvasTemplates: CanvasTemplate[] = [];

// ----- protection -----

export type Protection = { mode: 'read'; payload: string } | { mode: 'write'; hash: string } | null;

// Line breaks may be CRLF: a protected file edited on another system must still be
// recognised, or it would open as ciphertext or lose its edit lock.
const READ_MODE_LINE = /^---\r?\n(?:[^\n]*\n)*?kova-protect:[ \t]*read[ \t]*\r?\n[\s\S]*?---\r?\n/;
const ENCRYPTED_FENCE = /```kova-encrypted\r?\n([^`]*)\r?\n```/;
const WRITE_MODE_LINE = /^---\r?\n(?:[^\n]*\n)*?kova-protect:[ \t]*write[ \t]*\r?\n(?:[^\n]*\n)*?---\r?\n/;
const EDIT_HASH = /kova-protect-hash:[ \t]*(\S+)/;

/** The protection a document's text declares, read from its front matter and payload fence. */
export function detectProtection(text: string): Protection {
  if (READ_MODE_LINE.test(text)) {
    const fence = ENCRYPTED_FENCE.exec(text);
    if (fence) return { mode: 'read', payload: fence[1].trim() };
  }
  if (WRITE_MODE_LINE.test(text)) {
    const hash = EDIT_HASH.exec(text);
    if (hash) return { mode: 'write', hash: hash[1] };
  }
  return null;
}

// ----- cloud -----

export { CLOUD_BASE, CLOUD_SITE_HOST } from '../host/cloudConfig';

export interface CloudDocInfo {
  id: string;
  slug: string;
  status: 'published' | 'unlisted' | 'private';
}

export interface CloudDocMap {
  readonly version: number;
  get(path: string): CloudDocInfo | undefined;
  subscribe(listener: () => void): () => void;
}

// ----- library -----

export interface LibraryPersistence {
  chartFolder(path: string): Promise<unknown>;
  autoIngestNewDoc(path: string): Promise<unknown>;
  coveringRoot(path: string): string | null;
  ingestPaths(paths: string[]): Promise<unknown>;
  /** Renames a document the library knows, re-pointing its index entry; gives the new path. */
  renameDoc(path: string, newName: string): Promise<string>;
}

/** What the frame reads of the library index: its documents and its folder view. */
export interface LibraryIndex {
  paths(): string[];
  revealFolder(path: string): void;
}

// ----- updates -----

export type UpdateStatus =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'uptodate'; at: number }
  | { kind: 'available'; version: string; notes?: string }
  | { kind: 'downloading'; version: string; pct: number | null }
  | { kind: 'installed'; version: string }
  | { kind: 'error'; message: string };

export interface UpdateStatusStore {
  get(): UpdateStatus;
  subscribe(listener: () => void): () => void;
  reset(): void;
}

// ----- local plugins -----

export interface LocalPluginsState {
  subscribe(listener: () => void): () => void;
  getErrors(): LocalPluginError[];
  getLoadedIds(): string[];
}

// ----- the replaceable implementations -----

export interface SeamFunctions {
  isCanvasDocument(text: string): boolean;
  newCanvasModel(): CanvasModel;
  serializeCanvas(model: CanvasModel): string;
  canvasModelFromData(data: unknown): CanvasModel;
  canvasFromRunel(statements: string): CanvasModel;
  buildReadProtectedText(text: string, password: string): Promise<string>;
  openCloudDoc(slugOrUrl: string, title?: string): Promise<void>;
  /** Follows a wiki link clicked in a cloud document (its tab path and the link's target). */
  openCloudWikilink(path: string, target: string): Promise<void>;
  /** The signed-in cloud account's access token, or null when signed out. */
  cloudAccessToken(): Promise<string | null>;
  /** The signed-in account's id, or null. */
  cloudUserId(): Promise<string | null>;
  /** Waits (bounded) until no library sync round is running. */
  awaitCloudSyncIdle(): Promise<void>;
  /** Tells the cloud side that the local library was reset. */
  resetCloudAfterLocalReset(): Promise<void>;
  /** Shares the library's gravity labels when they are due. */
  syncGravityLabels(): Promise<void>;
  /** This installation's device identifier. */
  cloudDeviceId(): string;
  /** Local paths of the documents published to the cloud. */
  publishedDocPaths(): string[];
  /** The signed-in user's own cloud profile, or null (signed out, no profile, read error). */
  cloudMyProfile(): Promise<{ id: string; handle: string; display_name?: string | null } | null>;
  cloudDocMap: CloudDocMap;
  syncSavedDocToCloud(path: string, text: string): void;
  /** Finishes a sign-in that this run started; false (and nothing done) when none is pending. */
  completeCloudSignIn(callbackUrl: string): Promise<boolean>;
  zephPersist: LibraryPersistence;
  zephStore: LibraryIndex;
  loadWelcomeDocument(): Promise<string>;
  installAgentChannel(): void;
  registerAgentCommands(registry: unknown): void;
  initUpdateService(): void;
  checkForUpdates(mode: 'inline' | 'dialog'): Promise<void>;
  updateStatus: UpdateStatusStore;
  installPendingUpdate(): Promise<void>;
  openUpdateDownloadPage(): Promise<void>;
  restartApp(): Promise<void>;
  maybeOfferCrashReport(): void;
  loadLocalPlugins(folder: string): Promise<void>;
  localPlugins: LocalPluginsState;
  reloadLocalPlugins(): Promise<unknown>;
  uninstallLocalPlugin(id: string): Promise<void>;
  fetchCommunityIndex(): Promise<CommunityPluginEntry[]>;
  installCommunityPlugin(entry: CommunityPluginEntry): Promise<void>;
}

const notBuilt = (what: string) => () => Promise.reject(new Error(`${what} is not available in this build`));

const current: SeamFunctions = {
  isCanvasDocument: standInIsCanvasDocument,
  newCanvasModel: () => ({ nodes: [{ id: 'n1', text: 'Main idea', x: 0, y: 0 }], edges: [] }),
  serializeCanvas(model) {
    const nodes = model.nodes.map((n) => `${n.id}: ${n.text}`);
    const edges = model.edges.map((e) => `${e.from} -> ${e.to}${e.rel ? ` : ${e.rel}` : ''}`);
    return [...nodes, ...edges].join('\n');
  },
  canvasModelFromData: () => ({ nodes: [], edges: [] }),
  canvasFromRunel() {
    throw new Error('runel statements are not available in this build');
  },
  buildReadProtectedText: notBuilt('document protection'),
  openCloudDoc: () => Promise.reject(new Error('Kova Cloud is not available in this build')),
  openCloudWikilink: () => Promise.reject(new Error('Kova Cloud is not available in this build')),
  cloudAccessToken: async () => null,
  cloudUserId: async () => null,
  awaitCloudSyncIdle: async () => {},
  resetCloudAfterLocalReset: async () => {},
  syncGravityLabels: async () => {},
  cloudDeviceId: () => 'unknown-device',
  publishedDocPaths: () => [],
  cloudMyProfile: async () => null,
  cloudDocMap: { version: 0, get: () => undefined, subscribe: () => () => {} },
  syncSavedDocToCloud() {},
  completeCloudSignIn: async () => false,
  zephPersist: {
    chartFolder: async () => {},
    autoIngestNewDoc: async () => {},
    coveringRoot: () => null,
    ingestPaths: async () => {},
    renameDoc: async () => {
      throw new Error('no library to rename in');
    },
  },
  zephStore: { paths: () => [], revealFolder() {} },
  loadWelcomeDocument: async () =>
    '# Welcome to Kova MD\n\nOpen a Markdown file with Ctrl+O, or start a new one with Ctrl+N.\n',
  installAgentChannel() {},
  registerAgentCommands() {},
  initUpdateService() {},
  checkForUpdates: notBuilt('the update service'),
  updateStatus: { get: () => ({ kind: 'idle' }), subscribe: () => () => {}, reset() {} },
  installPendingUpdate: notBuilt('the update service'),
  openUpdateDownloadPage: notBuilt('the update service'),
  restartApp: notBuilt('the update service'),
  maybeOfferCrashReport() {},
  loadLocalPlugins: async () => {},
  localPlugins: { subscribe: () => () => {}, getErrors: () => [], getLoadedIds: () => [] },
  reloadLocalPlugins: async () => {},
  uninstallLocalPlugin: notBuilt('local plugins'),
  fetchCommunityIndex: notBuilt('the community plugin index'),
  installCommunityPlugin: notBuilt('community plugins'),
};

/** Replaces stand-ins with a part's own implementations; call before the first render. */
export function provideSeams(part: Partial<SeamFunctions>): void {
  Object.assign(current, part);
}

export const newCanvasModel = () => current.newCanvasModel();
export const serializeCanvas = (model: CanvasModel) => current.serializeCanvas(model);
export const canvasModelFromData = (data: unknown) => current.canvasModelFromData(data);
export const canvasFromRunel = (statements: string) => current.canvasFromRunel(statements);
export const buildReadProtectedText = (text: string, password: string) =>
  current.buildReadProtectedText(text, password);
export const openCloudDoc = (slugOrUrl: string, title?: string) => current.openCloudDoc(slugOrUrl, title);
export const openCloudWikilink = (path: string, target: string) => current.openCloudWikilink(path, target);
export const cloudAccessToken = () => current.cloudAccessToken();
export const cloudUserId = () => current.cloudUserId();
export const awaitCloudSyncIdle = () => current.awaitCloudSyncIdle();
export const resetCloudAfterLocalReset = () => current.resetCloudAfterLocalReset();
export const syncGravityLabels = () => current.syncGravityLabels();
export const cloudDeviceId = () => current.cloudDeviceId();
export const publishedDocPaths = () => current.publishedDocPaths();
export const cloudMyProfile = () => current.cloudMyProfile();
export const cloudDocMap: CloudDocMap = {
  get version() {
    return current.cloudDocMap.version;
  },
  get: (path) => current.cloudDocMap.get(path),
  subscribe: (listener) => current.cloudDocMap.subscribe(listener),
};
export const syncSavedDocToCloud = (path: string, text: string) => current.syncSavedDocToCloud(path, text);
export const completeCloudSignIn = (callbackUrl: string) => current.completeCloudSignIn(callbackUrl);
export const zephPersist: LibraryPersistence = {
  chartFolder: (path) => current.zephPersist.chartFolder(path),
  autoIngestNewDoc: (path) => current.zephPersist.autoIngestNewDoc(path),
  coveringRoot: (path) => current.zephPersist.coveringRoot(path),
  ingestPaths: (paths) => current.zephPersist.ingestPaths(paths),
  renameDoc: (path, newName) => current.zephPersist.renameDoc(path, newName),
};
export const zephStore: LibraryIndex = {
  paths: () => current.zephStore.paths(),
  revealFolder: (path) => current.zephStore.revealFolder(path),
};
export const loadWelcomeDocument = () => current.loadWelcomeDocument();
export const installAgentChannel = () => current.installAgentChannel();
export const registerAgentCommands = (registry: unknown) => current.registerAgentCommands(registry);
export const initUpdateService = () => current.initUpdateService();
export const checkForUpdates = (mode: 'inline' | 'dialog') => current.checkForUpdates(mode);
export const updateStatus: UpdateStatusStore = {
  get: () => current.updateStatus.get(),
  subscribe: (listener) => current.updateStatus.subscribe(listener),
  reset: () => current.updateStatus.reset(),
};
export const installPendingUpdate = () => current.installPendingUpdate();
export const openUpdateDownloadPage = () => current.openUpdateDownloadPage();
export const restartApp = () => current.restartApp();
export const maybeOfferCrashReport = () => current.maybeOfferCrashReport();
export const loadLocalPlugins = (folder: string) => current.loadLocalPlugins(folder);
export const localPlugins: LocalPluginsState = {
  subscribe: (listener) => current.localPlugins.subscribe(listener),
  getErrors: () => current.localPlugins.getErrors(),
  getLoadedIds: () => current.localPlugins.getLoadedIds(),
};
export const reloadLocalPlugins = () => current.reloadLocalPlugins();
export const uninstallLocalPlugin = (id: string) => current.uninstallLocalPlugin(id);
export const fetchCommunityIndex = () => current.fetchCommunityIndex();
export const installCommunityPlugin = (entry: CommunityPluginEntry) => current.installCommunityPlugin(entry);

/** The lazily loaded command modules; each registers its commands when it has loaded. */
export const lazyCommandModules: (() => Promise<{ register(): void }>)[] = [];

// ----- help, tour -----

let tourPending = false;
const tourPendingListeners = new Set<() => void>();
/** Set by the first run; the tour starts itself once it is pending. */
export function setTourPending(pending: boolean): void {
  tourPending = pending;
  tourPendingListeners.forEach((listener) => listener());
}
export function isTourPending(): boolean {
  return tourPending;
}
export function onTourPending(listener: () => void): () => void {
  tourPendingListeners.add(listener);
  return () => void tourPendingListeners.delete(listener);
}

// ----- editing -----

/** What other toolbars call to format the selection of the block being edited. */
export interface FormatToggle {
  toggle(tag: 'strong' | 'em' | 'code'): void;
}
let formatToggle: FormatToggle | null = null;
/** Published by the block editor while a document is in edit mode, withdrawn (null) when it ends. */
export function setActiveFormatToggle(toggle: FormatToggle | null): void {
  formatToggle = toggle;
}
export function activeFormatToggle(): FormatToggle | null {
  return formatToggle;
}
