// The assistant's chat: the messages of the open conversation, one request at a time
// through the configured provider with the tool loop, saved conversations and the
// occasional tidying of the model's own memory.

import {
  assistantSystemIntro,
  authoringPrompt,
  buildDocumentContext,
  classifyIntent,
  type ContextHost,
  currentDocumentHint,
  KNOWLEDGE_HEADING,
} from './context';
import {
  type Conversation,
  conversationTitle,
  type ConversationStore,
  pastConversationSection,
  relatedConversations,
} from './conversations';
import type { AssistantMemory } from './memory';
import { isProviderError, ProviderError } from './providerError';
import {
  type AssistantConfig,
  type AssistantProvider,
  DEFAULT_CONFIG,
  findProvider,
  type ProviderMessage,
  type SettingsAccess,
} from './providers';
import {
  buildToolCatalog,
  type CommandListing,
  compactActionPayloads,
  compactToolResults,
  formatToolResults,
  OPEN_MARKER,
  parseToolCalls,
  runToolCalls,
  type ToolCall,
  type ToolCatalog,
  type ToolRunHost,
} from './tools';

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  streaming?: boolean;
  tool?: boolean;
  error?: boolean;
  sources?: string[];
}

export const MAX_TOOL_ROUNDS = 8;
export const HISTORY_BUDGET = 120_000;
const GARDEN_EVERY = 10;
const GARDEN_ROUNDS = 6;
const GARDEN_CHANGE_CAP = 20;

export const MALFORMED_FENCE_FEEDBACK = [
  'Tool results:',
  '### (none executed)',
  'Your kova-action block was NOT executed — its fences were malformed. Re-emit it exactly as: a line containing only ```kova-action, then the one-line JSON, then a line containing only ``` . Do not repeat any other prose.',
].join('\n');

const LIMIT_NOTE =
  '(Tool-call limit reached. Answer directly from the tool results above; do not call any more tools.)';

/** The notice for a missing key; it points to a provider the settings offer. */
export const keyNotice = (label: string) =>
  `To use KOVA AI, add your ${label} API key in Settings → KOVA AI. It stays in your OS keychain. Prefer local? Pick Ollama — no key needed.`;

/** The key a provider's request carries: its own when it needs one, none otherwise. */
export function providerKeyName(provider: AssistantProvider): string | null {
  return provider.needsKey ? provider.id : null;
}

export interface SessionHost extends ContextHost, Omit<ToolRunHost, 'execute'> {
  listCommands(): CommandListing[];
  settings: SettingsAccess;
  memory: AssistantMemory;
  conversations: ConversationStore;
  getKey(name: string): Promise<string>;
  agentLog(kind: string, msg: string): void;
}

export function trimmedNote(n: number): string {
  return `[${n} earlier messages in this conversation were trimmed to fit the context window. If you need something from them, ask the user or re-read the relevant document with kova.ai.readDoc.]`;
}

/** The history sent on a call: old tool traffic compacted, the newest 120000 characters kept. */
export function providerMessages(messages: ChatMessage[], turnStart: number, reply?: ChatMessage): ProviderMessage[] {
  const picked: ProviderMessage[] = [];
  messages.forEach((m, i) => {
    if (m === reply || !m.content.trim()) return;
    let content = m.content;
    if (i < turnStart) {
      if (m.tool) content = compactToolResults(content);
      else if (m.role === 'assistant') content = compactActionPayloads(content);
    }
    picked.push({ role: m.role, content });
  });
  let budget = HISTORY_BUDGET;
  let keep = 0;
  for (let i = picked.length - 1; i >= 0; i--) {
    budget -= picked[i].content.length;
    if (budget < 0 && keep > 0) break;
    keep += 1;
  }
  const dropped = picked.length - keep;
  const kept = picked.slice(dropped);
  return dropped > 0 ? [{ role: 'user', content: trimmedNote(dropped) }, ...kept] : kept;
}

export function gardeningPrompt(inventory: Awaited<ReturnType<AssistantMemory['inventory']>>): string {
  const stars = inventory.stars.length
    ? inventory.stars.map((s) => `- [${s.id}] (${s.type}, ${s.created}) ${s.body}`)
    : ['(none)'];
  return [
    'You are tidying your OWN memory of this user — a quiet, low-frequency maintenance pass. No user is watching; work through the tools, then stop.',
    '',
    'Current memory stars:',
    ...stars,
    '',
    'Current profile.md:',
    inventory.profile || '(empty)',
    '',
    'Your memory is STEWARDSHIP-ONLY — how to serve this user and manage their document library, never knowledge itself. In-domain = creation/organization preferences, library conventions, in-progress work, and corrections about how you manage/create. Tidy:',
    "- DOMAIN CHECK first — memory.forget any star that does NOT belong: personal-life facts, emotional judgments, document-content excerpts, point-in-time state, third-party info, or credentials. Knowledge belongs in the user's notes, not your memory.",
    '- MERGE duplicates / near-duplicates: memory.revise ONE to the combined fact, memory.forget the rest.',
    '- FORGET stale, contradicted, superseded, or trivial stars.',
    '- PROMOTE only stable, EVERY-TURN-relevant traits into the profile via memory.updateProfile {content}. The profile is injected on EVERY turn, so keep it to ONLY what is always needed: how to address them, language, their domain, one or two top-level style preferences. **Max 15 lines** — if it would exceed that, merge or leave the detail in normal stars. The profile is stewardship-domain too (no personal-life portrait).',
    '- Leave good, in-domain, distinct stars alone.',
    'Emit EACH action as a fenced block exactly like this (the fence and JSON shape are required — a bare <name {...}> will NOT run):',
    OPEN_MARKER,
    '{"command": "memory.updateProfile", "args": {"content": "…"}}',
    '```',
    'args must be valid JSON on ONE line (escape newlines in strings as \\n). Tools: memory.revise {id, content} · memory.forget {id} · memory.remember {content, type} · memory.updateProfile {content}. You may emit several blocks (at most ~20 star changes this pass). When nothing more needs doing, reply with a one-line summary and NO fenced block.',
  ].join('\n');
}

export class AssistantSession {
  private messages: ChatMessage[] = [];
  private listeners = new Set<() => void>();
  private seq = 0;
  private busy = false;
  private status = '';
  private config: AssistantConfig = { ...DEFAULT_CONFIG };
  private searchMode = 'auto';
  private aborter: AbortController | null = null;
  private turnStart = 0;
  private gardening = false;
  private lastGardenCount = 0;
  private conversations: Conversation[] = [];
  private currentId: string;
  private persistChain: Promise<void> = Promise.resolve();
  private migrated = false;
  /** Settles when the saved conversations have loaded. */
  readonly ready: Promise<void>;

  constructor(
    private readonly host: SessionHost,
    private readonly confirmAction?: (call: ToolCall) => Promise<boolean>,
  ) {
    this.currentId = this.newConvoId();
    this.ready = this.loadConversations()
      .then((list) => {
        this.conversations = list;
        this.emit();
      })
      .catch(() => {});
  }

  getMessages = () => this.messages;
  isBusy = () => this.busy;
  getStatus = () => this.status;
  getConfig = () => this.config;
  getHistory = () => this.conversations;
  getCurrentId = () => this.currentId;

  setConfig(partial: Partial<AssistantConfig>): void {
    this.config = { ...this.config, ...partial };
    this.emit();
  }

  setSearchMode(mode: string): void {
    this.searchMode = mode || 'auto';
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  newChat(): void {
    if (this.busy) return;
    this.persistCurrent();
    this.messages = [];
    this.currentId = this.newConvoId();
    this.turnStart = 0;
    this.emit();
  }

  loadConversation(id: string): void {
    if (this.busy || id === this.currentId) return;
    const saved = this.conversations.find((c) => c.id === id);
    if (!saved) return;
    this.persistCurrent();
    this.messages = saved.messages.map((m) => ({ id: this.nextMessageId(), role: m.role, content: m.content }));
    this.currentId = id;
    this.turnStart = this.messages.length;
    this.emit();
  }

  async removeConversation(id: string): Promise<void> {
    if (this.busy) return;
    await this.host.conversations.remove(id);
    this.conversations = await this.host.conversations.list();
    if (id === this.currentId) {
      this.messages = [];
      this.currentId = this.newConvoId();
      this.turnStart = 0;
    }
    this.emit();
  }

  async clearHistory(): Promise<void> {
    if (this.busy) return;
    for (const c of await this.host.conversations.list()) await this.host.conversations.remove(c.id);
    this.conversations = [];
    this.messages = [];
    this.currentId = this.newConvoId();
    this.turnStart = 0;
    this.emit();
  }

  stop(): void {
    this.aborter?.abort();
  }

  notice(text: string): void {
    this.push({ role: 'assistant', content: text });
    this.persistCurrent();
  }

  /** Resolves when every queued save has run. */
  saved(): Promise<void> {
    return this.persistChain;
  }

  async send(rawText: string): Promise<void> {
    const text = rawText.trim();
    if (!text || this.busy) return;
    const provider = findProvider(this.config.providerId);
    if (provider?.needsKey && !(await this.host.getKey(provider.id))) {
      this.push({ role: 'user', content: text });
      this.notice(keyNotice(provider.label));
      return;
    }
    this.busy = true;
    const aborter = new AbortController();
    this.aborter = aborter;
    this.push({ role: 'user', content: text });
    this.turnStart = this.messages.length - 1;
    let reply: ChatMessage | null = null;
    try {
      const catalog = buildToolCatalog(this.host.listCommands());
      const built = await this.buildSystemPrompt(text, catalog);
      const sources = built.sources;
      reply = this.push({ role: 'assistant', content: '', streaming: true });
      let feedbackSent = false;
      let ranToolsLast = false;
      for (let round = 0; round < MAX_TOOL_ROUNDS; round++) {
        ranToolsLast = false;
        const full = await this.streamOnce(reply, built.system, aborter.signal);
        const calls = parseToolCalls(full);
        if (calls.length === 0) {
          if (full.includes(OPEN_MARKER) && round < MAX_TOOL_ROUNDS - 1 && !feedbackSent) {
            feedbackSent = true;
            reply.streaming = false;
            this.push({ role: 'user', content: MALFORMED_FENCE_FEEDBACK, tool: true });
            reply = this.push({ role: 'assistant', content: '', streaming: true });
            continue;
          }
          break;
        }
        reply.streaming = false;
        this.status = `Running ${calls.map((c) => c.command).join(' · ')}`;
        this.emit();
        const results = await runToolCalls(
          calls,
          { ...this.host, execute: (id, args) => this.host.execute(id, args) },
          catalog,
          (call) => (this.confirmAction ? this.confirmAction(call) : Promise.resolve(false)),
          this.host.activeDocument(),
        );
        this.status = '';
        this.push({ role: 'user', content: formatToolResults(results), tool: true });
        reply = this.push({ role: 'assistant', content: '', streaming: true });
        ranToolsLast = true;
      }
      if (ranToolsLast) await this.streamOnce(reply, `${built.system}\n\n${LIMIT_NOTE}`, aborter.signal);
      if (sources.length > 0) reply.sources = sources;
      if (!reply.content.trim()) reply.content = '(empty reply)';
    } catch (err) {
      reply ??= this.push({ role: 'assistant', content: '' });
      if (aborter.signal.aborted) {
        if (!reply.content) reply.content = '(stopped)';
      } else {
        reply.error = true;
        const message = err instanceof Error ? err.message : String(err);
        reply.content = isProviderError(err) ? `⚠ ${message}` : `Something went wrong: ${message}`;
      }
    } finally {
      if (reply) reply.streaming = false;
      this.busy = false;
      this.status = '';
      this.aborter = null;
      this.emit();
      this.persistCurrent();
      this.maybeGarden();
    }
  }

  private async buildSystemPrompt(text: string, catalog: ToolCatalog) {
    const pieces: string[] = [assistantSystemIntro(this.config.assistantName)];
    let sources: string[] = [];
    try {
      if (classifyIntent(text) === 'drive') {
        const hint = currentDocumentHint(this.host);
        if (hint) pieces.push(hint);
      } else {
        const scale = this.config.providerId === 'ollama' ? 1 : 4;
        const context = await buildDocumentContext(this.host, text, scale);
        if (context.blocks.length > 0) {
          pieces.push(`${KNOWLEDGE_HEADING}\n\n${context.blocks.join('\n\n---\n\n')}`);
          sources = context.sources;
        }
      }
    } catch {
      // the prompt goes without document pieces
    }
    pieces.push(pastConversationSection(relatedConversations(this.conversations, text, this.currentId)));
    try {
      pieces.push(await this.host.memory.memoryPromptSection(text));
    } catch {
      // no memory this time
    }
    pieces.push(catalog.prompt);
    pieces.push(await authoringPrompt());
    return { system: pieces.filter((p) => p).join('\n\n'), sources };
  }

  private async keyFor(provider: AssistantProvider): Promise<string> {
    const name = providerKeyName(provider);
    return name ? this.host.getKey(name) : '';
  }

  private async streamOnce(reply: ChatMessage, system: string, signal: AbortSignal): Promise<string> {
    const provider = findProvider(this.config.providerId);
    if (!provider) throw new ProviderError(`Unknown provider: ${this.config.providerId}`);
    const key = await this.keyFor(provider);
    const stream = provider.stream(
      {
        model: this.config.model || provider.defaultModel,
        system,
        messages: providerMessages(this.messages, this.turnStart, reply),
        maxTokens: this.config.maxTokens,
        baseUrl: this.config.baseUrl,
        webSearch: Boolean(provider.nativeSearch && (!provider.localModel || this.searchMode === 'auto')),
        signal,
      },
      key,
    );
    for await (const piece of stream) {
      reply.content += piece;
      this.emit();
    }
    return reply.content;
  }

  private persistCurrent(): void {
    const messages = this.messages
      .filter((m) => !m.tool && !m.streaming && m.content.trim())
      .map((m) => ({ role: m.role, content: m.content }));
    if (messages.length === 0) return;
    const id = this.currentId;
    this.persistChain = this.persistChain
      .then(async () => {
        this.conversations = await this.host.conversations.save({
          id,
          ts: Date.now(),
          title: conversationTitle(messages),
          messages,
        });
        this.emit();
      })
      .catch(() => {});
  }

  private async loadConversations(): Promise<Conversation[]> {
    if (!this.migrated) {
      this.migrated = true;
      try {
        const old = await this.host.settings.get<Conversation[]>('conversations', []);
        if (Array.isArray(old) && old.length > 0) {
          for (const c of old) await this.host.conversations.write(c).catch(() => {});
          await this.host.settings.set('conversations', []);
        }
      } catch (err) {
        console.warn('kova-ai: conversation migration skipped', err);
      }
    }
    return this.host.conversations.list();
  }

  private maybeGarden(): void {
    if (this.gardening) return;
    if (this.host.memory.count() - this.lastGardenCount >= GARDEN_EVERY) void this.gardenMemory();
  }

  async gardenMemory(): Promise<void> {
    if (this.busy || this.gardening) return;
    this.gardening = true;
    try {
      const inventory = await this.host.memory.inventory();
      if (inventory.stars.length < 4) return;
      const provider = findProvider(this.config.providerId);
      if (!provider) return;
      const key = await this.keyFor(provider);
      const system = gardeningPrompt(inventory);
      const convo: ProviderMessage[] = [{ role: 'user', content: 'Tidy your memory now.' }];
      let changes = 0;
      for (let round = 0; round < GARDEN_ROUNDS; round++) {
        let full = '';
        for await (const piece of provider.stream(
          {
            model: this.config.model || provider.defaultModel,
            system,
            messages: convo,
            maxTokens: this.config.maxTokens,
            baseUrl: this.config.baseUrl,
          },
          key,
        ))
          full += piece;
        const calls = parseToolCalls(full).filter((c) => c.command.startsWith('memory.'));
        convo.push({ role: 'assistant', content: full });
        if (calls.length === 0) break;
        const results = [];
        for (const call of calls) {
          const isChange = ['memory.forget', 'memory.revise', 'memory.remember'].includes(call.command);
          if (isChange && changes >= GARDEN_CHANGE_CAP) {
            results.push({ command: call.command, ok: false, output: 'gardening change cap reached this pass' });
            continue;
          }
          if (isChange) changes += 1;
          if (call.command === 'memory.forget') {
            const args = JSON.stringify(call.args);
            console.info('[garden] pruned star', args);
            this.host.agentLog('garden', `pruned star ${args}`);
          }
          results.push(await this.host.memory.runMemoryTool(call));
        }
        convo.push({ role: 'user', content: formatToolResults(results) });
      }
    } catch {
      // a failed pass ends silently
    } finally {
      this.lastGardenCount = this.host.memory.count();
      this.gardening = false;
    }
  }

  private emit(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private nextMessageId(): string {
    this.seq += 1;
    return `m${this.seq}`;
  }

  private newConvoId(): string {
    this.seq += 1;
    return `c${Date.now()}-${this.seq}`;
  }

  private push(partial: Omit<ChatMessage, 'id'>): ChatMessage {
    const message: ChatMessage = { id: this.nextMessageId(), ...partial };
    this.messages = [...this.messages, message];
    this.emit();
    return message;
  }
}
