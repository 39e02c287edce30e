// The kova.ai plugin's activation: one session, the side bar view with the chat panel,
// the settings page and the assistant's commands. Loaded when the plugin is turned on.

import { backendCommands } from '../../core/channel/backendCommands';
import { invoke, invokePlugin } from '../../core/channel/ipc';
import { canonicalizeParent } from '../../core/paths/paths';
import { handleAppLink } from '../../core/host/linkGuard';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { useAppStore } from '../../core/store/appStore';
import { zephStore } from '../library/zephIndex';
import { liesUnder, zephPersist } from '../library/zephPersist';
import { mountChatPanel } from './chatPanel';
import { type ContextHost, lookUpTesselSection } from './context';
import { createConversationStore } from './conversations';
import { getProviderKey } from './keys';
import { createAssistantMemory, shellMemoryBackend } from './memory';
import { findProvider, loadAssistantConfig } from './providers';
import { AssistantSession, keyNotice, type SessionHost } from './session';
import { mountAssistantSettings } from './settingsPage';
import { describeToolCall, type ToolCall } from './tools';
import { SPARKLES_SVG, SQUARE_PEN_SVG } from './icons';
import { webSearch } from './webSearch';

export const VIEW_ID = 'kova.ai.view';
const READ_DOC_CHARS = 24000;
const LIST_DOCS_LIMIT = 500;

export const ANALYSIS_REQUESTS = {
  'kova.ai.summarizeDoc':
    'Summarize the currently open document: key points, structure, and main conclusions. Be concise, in bullet points.',
  'kova.ai.findTensions':
    'Analyze whether there are contradictions, opposing viewpoints, or unresolved tensions between the current document and related notes. If there are, point out the specific conflicts and explain them; if not, say so explicitly.',
  'kova.ai.suggestTagsLinks':
    'Based on the content of the current document and my existing tags and notes, suggest suitable tags, plus related notes it could link to, with reasons.',
} as const;

const argsOf = (args: unknown): Record<string, unknown> =>
  args && typeof args === 'object' ? (args as Record<string, unknown>) : {};

function activeTabKind(): string | null {
  const s = useAppStore.getState();
  return s.tabs.find((t) => t.id === s.activeTabId)?.kind ?? null;
}

/** A link in a reply goes where document links go: asked about before it leaves the program. */
export function openChatLink(url: string): void {
  if (!handleAppLink(url)) console.warn('[ai] a reply link that is no outside address was not opened', url);
}

/** A library document, or a file under the notes folder or a library root; ".." never counts. */
export function isInLibrary(path: string, notesFolder: string | null, roots: string[], isDoc: (p: string) => boolean) {
  if (/(^|[\\/])\.\.([\\/]|$)/.test(path)) return false;
  if (isDoc(path)) return true;
  const folders = [notesFolder, ...roots].filter((f): f is string => Boolean(f)).map((f) => f.replace(/[\\/]+$/, ''));
  return folders.some((f) => path === f || liesUnder(path, f));
}

/** How a path looks once its links are followed; the path itself when that cannot be told. */
export type RealPath = (path: string) => Promise<string>;

/** The real path of a file that may not exist yet: its own, or else its folder's with its name. */
async function realPathOfFile(path: string): Promise<string | null> {
  try {
    const real = await backendCommands.canonicalizePath(path);
    return real === path ? await canonicalizeParent(path) : real;
  } catch {
    return null;
  }
}

const realFolder = (folder: string) => backendCommands.canonicalizePath(folder).catch(() => folder);

/**
 * isInLibrary on real paths as well as on the text: a link inside the library to a file outside it
 * is outside, and so is a library document that is itself such a link.
 */
export async function isReallyInLibrary(
  path: string,
  notesFolder: string | null,
  roots: string[],
  isDoc: (p: string) => boolean,
  realFile: (p: string) => Promise<string | null> = realPathOfFile,
  realDir: RealPath = realFolder,
): Promise<boolean> {
  if (!isInLibrary(path, notesFolder, roots, isDoc)) return false;
  const folders = [notesFolder, ...roots].filter((f): f is string => Boolean(f));
  const [real, ...realFolders] = await Promise.all([realFile(path), ...folders.map((f) => realDir(f))]);
  if (real === null) return false;
  if (real === path && isDoc(path)) return true;
  return isInLibrary(real, null, realFolders, () => false);
}

export async function listDocsText(): Promise<string> {
  await zephPersist.hydrate().catch(() => {});
  const paths = zephStore.paths();
  const lines = [`${paths.length} documents in the library:`];
  for (const path of paths.slice(0, LIST_DOCS_LIMIT)) {
    const tags = zephStore.meta(path)?.tags ?? [];
    lines.push(tags.length ? `${path}  [${tags.join(', ')}]` : path);
  }
  if (paths.length > LIST_DOCS_LIMIT)
    lines.push(`…and ${paths.length - LIST_DOCS_LIMIT} more (use kova.zeph.search to narrow)`);
  return lines.join('\n');
}

export async function readDocText(args: unknown): Promise<string> {
  const path = argsOf(args).path;
  if (typeof path !== 'string' || !path) throw new Error('readDoc requires {path}');
  await zephPersist.hydrate().catch(() => {});
  if (!zephStore.meta(path)) throw new Error(`Not a library document: ${path} (use kova.ai.listDocs for valid paths)`);
  const text = await backendCommands.readFile(path);
  return text.length <= READ_DOC_CHARS
    ? text
    : `${text.slice(0, READ_DOC_CHARS)}\n…(truncated; full text ${text.length} chars)`;
}

export function activateAssistant(ctx: PluginContext): AssistantSession {
  const memory = createAssistantMemory(shellMemoryBackend);
  const conversations = createConversationStore({
    dataDir: () => invokePlugin<string>('path', 'resolve_directory', { directory: 'AppLocalData' }),
    createDir: (p) => backendCommands.createDir(p),
    listDir: (p) => backendCommands.listDir(p),
    readFile: (p) => backendCommands.readFile(p),
    writeFile: (p, t) => backendCommands.writeFile(p, t),
    trashPath: (p) => backendCommands.trashPath(p),
  });
  const contextHost: ContextHost = {
    activeDocument: () => ctx.workspace.activeDocument(),
    activeTabKind,
    execute: (id, args) => (args === undefined ? ctx.commands.execute(id) : ctx.commands.execute(id, args)),
    library: { hydrate: () => zephPersist.hydrate(), index: zephStore },
  };
  const titleOf = (id: string) => ctx.commands.list().find((c) => c.id === id)?.title;
  let session: AssistantSession | null = null;
  const confirmWrite = async (call: ToolCall) => {
    if (session?.getConfig().alwaysAllowWrites) return true;
    return ctx.dialogs.confirm({
      title: 'Allow Write Action?',
      message: 'KOVA AI wants to run a write action:',
      detail: describeToolCall(call, titleOf(call.command)),
      confirmLabel: 'Allow',
      cancelLabel: 'Deny',
    });
  };
  const host: SessionHost = {
    ...contextHost,
    listCommands: () => ctx.commands.list(),
    settings: ctx.settings,
    memory,
    conversations,
    getKey: getProviderKey,
    agentLog: (kind, msg) => void invoke('agent_log', { kind, msg }).catch(() => {}),
    validate: async (markdown) => {
      const { loadValidatorParsers, validateTesselDocument, validationReport } = await import('../validator');
      await loadValidatorParsers();
      const result = validateTesselDocument(markdown);
      return { ok: result.ok, report: validationReport(result) };
    },
    inLibrary: (path) =>
      isReallyInLibrary(path, ctx.workspace.notesFolder(), zephStore.roots(), (p) => zephStore.meta(p) !== undefined),
    confirmOutsideRead: async (call, path) => {
      // A link that looks like a library file says where it leads.
      const real = await realPathOfFile(path);
      const shown = real && real !== path ? `${path}\n→ ${real}` : path;
      return ctx.dialogs.confirm({
        title: 'Allow Reading Outside the Library?',
        message: 'KOVA AI wants to open a file outside your library:',
        detail: `${shown}\n\n${describeToolCall(call, titleOf(call.command))}`,
        confirmLabel: 'Allow',
        cancelLabel: 'Deny',
      });
    },
  };
  session = new AssistantSession(host, confirmWrite);
  const s = session;

  void loadAssistantConfig(ctx)
    .then((config) => s.setConfig(config))
    .catch(() => {});
  void ctx.settings
    .get<string>('searchProviderId', 'auto')
    .then((mode) => s.setSearchMode(mode))
    .catch(() => {});
  void memory.hydrate();

  const showView = () => ctx.views.show(VIEW_ID);
  const ready = async (): Promise<boolean> => {
    showView();
    const provider = findProvider(s.getConfig().providerId);
    if (provider?.needsKey && !(await getProviderKey(provider.id))) {
      s.notice(keyNotice(provider.label));
      return false;
    }
    return true;
  };
  const analysis = (request: string) => async () => {
    if (!(await ready())) return;
    const kind = activeTabKind();
    if (kind !== 'doc' && kind !== 'canvas') {
      s.notice('Open a Markdown document first — then I can analyze the one you are reading.');
      return;
    }
    void s.send(request);
  };

  ctx.views.registerView({
    id: VIEW_ID,
    title: 'KOVA AI',
    badge: 'Beta',
    icon: SPARKLES_SVG,
    order: 70,
    actions: [{ id: 'new-chat', title: 'New Chat', icon: SQUARE_PEN_SVG, command: 'kova.ai.newChat', order: 0 }],
  });
  ctx.sidebar.registerSection({
    id: 'kova.ai.chat',
    title: 'Chat',
    order: 0,
    view: VIEW_ID,
    mount: (element, mountContext) =>
      mountChatPanel(element, mountContext, s, {
        execute: (id, args) => (args === undefined ? ctx.commands.execute(id) : ctx.commands.execute(id, args)),
        getKey: getProviderKey,
        openLink: openChatLink,
        confirm: (options) => ctx.dialogs.confirm(options),
      }),
  });
  ctx.settings.registerPanel({
    id: 'kova.ai.settings',
    title: 'KOVA AI',
    icon: SPARKLES_SVG,
    order: 10,
    mount: (element) => mountAssistantSettings(element, ctx, s),
  });

  const conversationId = (args: unknown, verb: string) => {
    const id = argsOf(args).id;
    if (typeof id !== 'string' || !id) throw new Error(`${verb} requires {id}`);
    if (!s.getHistory().some((c) => c.id === id))
      throw new Error(`no conversation '${id}' — see kova.ai.listConversations`);
    return id;
  };
  const commands = [
    { id: 'kova.ai.focus', title: 'KOVA AI: Open Assistant', run: showView },
    {
      id: 'kova.ai.newChat',
      title: 'KOVA AI: New Chat',
      run: () => {
        s.newChat();
        showView();
      },
    },
    {
      id: 'kova.ai.listConversations',
      title: 'KOVA AI: List Conversations',
      access: 'read' as const,
      run: () =>
        JSON.stringify(
          s.getHistory().map((c) => ({
            id: c.id,
            title: c.title,
            updated: new Date(c.ts).toISOString(),
            messages: c.messages.length,
            current: c.id === s.getCurrentId(),
          })),
          null,
          1,
        ),
    },
    {
      id: 'kova.ai.openConversation',
      title: 'KOVA AI: Open Conversation',
      access: 'read' as const,
      params: '{id}  (see kova.ai.listConversations)',
      run: (args: unknown) => {
        const id = conversationId(args, 'openConversation');
        s.loadConversation(id);
        showView();
        return `Opened conversation ${id}`;
      },
    },
    {
      id: 'kova.ai.deleteConversation',
      title: 'KOVA AI: Delete Conversation',
      access: 'write-meta' as const,
      params: '{id}',
      run: async (args: unknown) => {
        const id = conversationId(args, 'deleteConversation');
        await s.removeConversation(id);
        return `Deleted conversation ${id}`;
      },
    },
    {
      id: 'kova.ai.ask',
      title: 'KOVA AI: Ask',
      params: '{text}',
      run: (args: unknown) => {
        const text = argsOf(args).text;
        if (typeof text !== 'string' || !text.trim()) throw new Error('ask requires {text}');
        showView();
        void s.send(text);
        return 'Turn started (reply streams into the KOVA AI chat panel).';
      },
    },
    {
      id: 'kova.ai.summarizeDoc',
      title: 'KOVA AI: Summarize Current Document',
      run: analysis(ANALYSIS_REQUESTS['kova.ai.summarizeDoc']),
    },
    {
      id: 'kova.ai.findTensions',
      title: 'KOVA AI: Find Tensions',
      run: analysis(ANALYSIS_REQUESTS['kova.ai.findTensions']),
    },
    {
      id: 'kova.ai.suggestTagsLinks',
      title: 'KOVA AI: Suggest Tags & Links',
      run: analysis(ANALYSIS_REQUESTS['kova.ai.suggestTagsLinks']),
    },
    {
      id: 'kova.ai.analyzeGraph',
      title: 'KOVA AI: Analyze Knowledge Graph',
      run: async () => {
        if (!(await ready())) return;
        await zephPersist.hydrate().catch(() => {});
        if (zephStore.count() === 0) {
          s.notice('Your library is empty — index a folder in Zeph first, then I can analyze its structure.');
          return;
        }
        void s.send(analyzeGraphRequest());
      },
    },
    { id: 'kova.ai.listDocs', title: 'KOVA AI: List Library Documents', access: 'read' as const, run: listDocsText },
    {
      id: 'kova.ai.readDoc',
      title: 'KOVA AI: Read Library Document',
      access: 'read' as const,
      params: '{path}',
      run: readDocText,
    },
    {
      id: 'kova.ai.tesselSpec',
      title: 'KOVA AI: Look Up Tessel Protocol Section',
      access: 'read' as const,
      params: '{topic}',
      run: (args: unknown) => lookUpTesselSection(argsOf(args).topic ?? ''),
    },
    {
      id: 'kova.ai.validateTessel',
      title: 'KOVA AI: Validate Tessel Markdown',
      access: 'read' as const,
      params: '{markdown}',
      run: async (args: unknown) => {
        const markdown = argsOf(args).markdown;
        if (typeof markdown !== 'string') throw new Error('validateTessel requires {markdown}');
        const { loadValidatorParsers, validateTesselDocument, validationReport } = await import('../validator');
        await loadValidatorParsers();
        return validationReport(validateTesselDocument(markdown));
      },
    },
    {
      id: 'kova.ai.webSearch',
      title: 'KOVA AI: Web Search',
      access: 'read' as const,
      params: '{query, count?}',
      run: (args: unknown) => {
        const { query, count } = argsOf(args);
        if (typeof query !== 'string' || !query.trim()) throw new Error('webSearch requires {query}');
        return webSearch(ctx.settings, query.trim(), count);
      },
    },
  ];
  for (const command of commands) ctx.commands.register(command);
  return s;
}

export function analyzeGraphRequest(): string {
  const paths = zephStore.paths();
  const tags = zephStore.allTags();
  const orphans = paths.filter((p) => zephStore.links(p).length === 0 && zephStore.backlinks(p).length === 0);
  return [
    'Analyze the overall structure of my knowledge base: topic clusters, isolated notes, possibly missing connections, and areas to improve. Base your analysis on these stats:',
    '',
    `Knowledge base stats: ${paths.length} documents, ${tags.length} tags.`,
    `Common tags: ${tags.length ? tags.slice(0, 40).join(', ') : '(none)'}`,
    `Orphan documents (no links at all): ${orphans.length}.`,
  ].join('\n');
}
