// The six model providers: request formats, stream framing and error texts, and the
// assistant's settings record kept in the kova.ai plugin settings.

import {
  decodeChatCompletionChunk,
  decodeClaudeEvent,
  decodeGeminiChunk,
  decodeOllamaLine,
  decodeResponsesEvent,
  geminiSources,
  type WebSource,
} from './decoders';
import { type HttpResponse, httpFetch } from './http';
import { freshChatGptTokens, refreshChatGptTokens } from './keys';
import { ProviderError } from './providerError';
import { serviceAddresses } from './serviceAddresses';
import { EventStreamParser, LineParser, readStreamText, STREAM_STALL_MS } from './streams';

export interface ProviderMessage {
  role: 'user' | 'assistant';
  content: string;
}

export interface ProviderRequest {
  model: string;
  system: string;
  messages: ProviderMessage[];
  maxTokens?: number;
  baseUrl?: string;
  webSearch?: boolean;
  signal?: AbortSignal;
}

export interface AssistantProvider {
  id: string;
  label: string;
  defaultModel: string;
  models?: string[];
  needsKey: boolean;
  nativeSearch?: boolean;
  localModel?: boolean;
  advanced?: boolean;
  oauth?: boolean;
  stream(request: ProviderRequest, key: string): AsyncGenerator<string>;
}

export const DEFAULT_COMPAT_BASE_URL = 'http://localhost:8000';

export interface AssistantConfig {
  providerId: string;
  model: string;
  assistantName: string;
  baseUrl: string;
  maxTokens: number;
  alwaysAllowWrites: boolean;
}

export const DEFAULT_CONFIG: AssistantConfig = {
  providerId: 'claude',
  model: '',
  assistantName: '',
  baseUrl: DEFAULT_COMPAT_BASE_URL,
  maxTokens: 16384,
  alwaysAllowWrites: false,
};

export interface SettingsAccess {
  get<T>(key: string, fallback: T): Promise<T>;
  set(key: string, value: unknown): Promise<void>;
}

export async function loadAssistantConfig(ctx: { settings: SettingsAccess }): Promise<AssistantConfig> {
  const keys = Object.keys(DEFAULT_CONFIG) as (keyof AssistantConfig)[];
  const values = await Promise.all(keys.map((k) => ctx.settings.get(k, DEFAULT_CONFIG[k])));
  return Object.fromEntries(keys.map((k, i) => [k, values[i]])) as unknown as AssistantConfig;
}

export async function saveAssistantConfig(
  ctx: { settings: SettingsAccess },
  partial: Partial<AssistantConfig>,
): Promise<void> {
  await Promise.all(Object.entries(partial).map(([k, v]) => ctx.settings.set(k, v)));
}

async function errorBodyExcerpt(response: HttpResponse, limit: number): Promise<string> {
  try {
    return (await response.text()).slice(0, limit);
  } catch {
    return '(no body)';
  }
}

function postJson(url: string, headers: Record<string, string>, body: unknown, signal?: AbortSignal) {
  return httpFetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
    signal,
  });
}

async function checked(response: HttpResponse, prefix: string, bodyName: string, limit = 300) {
  if (!response.ok)
    throw new ProviderError(
      `${prefix} ${response.status}: ${await errorBodyExcerpt(response, limit)}`,
      response.status,
    );
  if (!response.body) throw new ProviderError(`${bodyName}: response has no body`);
  return response.body;
}

async function* events(body: ReadableStream<Uint8Array>, decode: (data: string) => string): AsyncGenerator<string> {
  const parser = new EventStreamParser();
  for await (const text of readStreamText(body, STREAM_STALL_MS)) {
    for (const event of parser.push(text)) {
      const piece = decode(event.data);
      if (piece) yield piece;
    }
  }
}

const systemFirst = (request: ProviderRequest) => [
  ...(request.system ? [{ role: 'system', content: request.system }] : []),
  ...request.messages,
];

const hasLimit = (request: ProviderRequest) => request.maxTokens !== undefined && request.maxTokens !== 0;

const CLAUDE_NEW_SEARCH = /opus-(5|4-6|4-7|4-8)|sonnet-(5|4-6)|fable-5|mythos-5/;

export function claudeWebSearchTool(model: string) {
  return CLAUDE_NEW_SEARCH.test(model.toLowerCase())
    ? { type: 'web_search_20260209', name: 'web_search' }
    : { type: 'web_search_20250305', name: 'web_search' };
}

export function claudeBody(request: ProviderRequest) {
  return {
    model: request.model,
    max_tokens: request.maxTokens ?? 1024,
    ...(request.system ? { system: request.system } : {}),
    ...(request.webSearch ? { tools: [claudeWebSearchTool(request.model)] } : {}),
    messages: request.messages,
    stream: true,
  };
}

export function openaiBody(request: ProviderRequest) {
  return {
    model: request.model,
    ...(request.system ? { instructions: request.system } : {}),
    input: request.messages.map((m) => ({ role: m.role, content: m.content })),
    ...(hasLimit(request) ? { max_output_tokens: request.maxTokens } : {}),
    ...(request.webSearch ? { tools: [{ type: 'web_search' }] } : {}),
    stream: true,
  };
}

export function chatgptBody(request: ProviderRequest) {
  return {
    model: request.model,
    store: false,
    stream: true,
    input: request.messages.map((m) => ({ role: m.role, content: m.content })),
    instructions: request.system || 'You are a helpful assistant.',
  };
}

export function geminiBody(request: ProviderRequest) {
  return {
    ...(request.system ? { systemInstruction: { parts: [{ text: request.system }] } } : {}),
    contents: request.messages.map((m) => ({
      role: m.role === 'assistant' ? 'model' : 'user',
      parts: [{ text: m.content }],
    })),
    ...(hasLimit(request) ? { generationConfig: { maxOutputTokens: request.maxTokens } } : {}),
    ...(request.webSearch ? { tools: [{ google_search: {} }] } : {}),
  };
}

export function ollamaBody(request: ProviderRequest) {
  return {
    model: request.model,
    messages: systemFirst(request),
    stream: true,
    think: false,
    options: { num_ctx: 16384 },
  };
}

export function compatBody(request: ProviderRequest) {
  return {
    model: request.model,
    ...(hasLimit(request) ? { max_tokens: request.maxTokens } : {}),
    messages: systemFirst(request),
    stream: true,
  };
}

export const compatBase = (baseUrl?: string) => (baseUrl?.trim() || DEFAULT_COMPAT_BASE_URL).replace(/\/+$/, '');

const errorMessage = (err: unknown) => (err instanceof Error ? err.message : String(err));

async function* claudeStream(request: ProviderRequest, key: string) {
  if (!key) throw new ProviderError('Anthropic API key not set (add it in Settings)', 401);
  const response = await postJson(
    `${serviceAddresses.anthropic}/v1/messages`,
    { 'x-api-key': key, 'anthropic-version': '2023-06-01', 'anthropic-dangerous-direct-browser-access': 'true' },
    claudeBody(request),
    request.signal,
  );
  yield* events(await checked(response, 'Claude API', 'Claude'), decodeClaudeEvent);
}

async function* openaiStream(request: ProviderRequest, key: string) {
  if (!key) throw new ProviderError('OpenAI API key not set (add it in Settings)', 401);
  const response = await postJson(
    `${serviceAddresses.openai}/v1/responses`,
    { authorization: `Bearer ${key}` },
    openaiBody(request),
    request.signal,
  );
  yield* events(await checked(response, 'OpenAI API', 'OpenAI'), decodeResponsesEvent);
}

const NOT_SIGNED_IN = 'Not signed in to ChatGPT — use Sign in with ChatGPT in Settings.';
const SIGN_IN_EXPIRED = 'Your ChatGPT sign-in expired — sign in again in Settings, or switch to a BYO-key provider.';

async function* chatgptStream(request: ProviderRequest) {
  let tokens = await freshChatGptTokens();
  if (!tokens) throw new ProviderError(NOT_SIGNED_IN, 401);
  const body = JSON.stringify(chatgptBody(request));
  const headersOf = (t: NonNullable<typeof tokens>) => ({
    authorization: `Bearer ${t.accessToken}`,
    accept: 'text/event-stream',
    'openai-beta': 'responses=experimental',
    originator: 'kova',
    ...(t.accountId ? { 'chatgpt-account-id': t.accountId } : {}),
  });
  const url = `${serviceAddresses.chatgpt}/backend-api/codex/responses`;
  let response = await postJson(url, headersOf(tokens), body, request.signal);
  if (response.status === 401) {
    try {
      tokens = await refreshChatGptTokens(tokens);
    } catch {
      throw new ProviderError(SIGN_IN_EXPIRED, 401);
    }
    response = await postJson(url, headersOf(tokens), body, request.signal);
  }
  if (!response.ok) {
    const suffix =
      response.status >= 400 && response.status <= 499
        ? ' — if this persists, the ChatGPT connection may be unavailable; a BYO-key provider always works.'
        : '';
    throw new ProviderError(
      `ChatGPT API ${response.status}: ${await errorBodyExcerpt(response, 200)}${suffix}`,
      response.status,
    );
  }
  yield* events(await checked(response, 'ChatGPT API', 'ChatGPT', 200), decodeResponsesEvent);
}

async function* geminiStream(request: ProviderRequest, key: string) {
  if (!key) throw new ProviderError('Google API key not set (add it in Settings)', 401);
  const url = `${serviceAddresses.gemini}/v1beta/models/${encodeURIComponent(request.model)}:streamGenerateContent?alt=sse`;
  const response = await postJson(url, { 'x-goog-api-key': key }, geminiBody(request), request.signal);
  const sources = new Map<string, string>();
  yield* events(await checked(response, 'Gemini API', 'Gemini'), (data) => {
    for (const s of geminiSources(data)) if (!sources.has(s.uri)) sources.set(s.uri, s.title);
    return decodeGeminiChunk(data);
  });
  if (sources.size > 0) yield sourcesList([...sources].map(([uri, title]): WebSource => ({ uri, title })));
}

export const sourcesList = (sources: WebSource[]) =>
  `\n\n_Sources:_\n${sources.map((s) => `- [${s.title}](${s.uri})`).join('\n')}\n`;

async function* ollamaStream(request: ProviderRequest) {
  let response: HttpResponse;
  try {
    response = await postJson(`${serviceAddresses.ollama}/api/chat`, {}, ollamaBody(request), request.signal);
  } catch (err) {
    if (request.signal?.aborted) throw err;
    throw new ProviderError('Cannot reach local Ollama (localhost:11434) — is it running?');
  }
  const body = await checked(response, 'Ollama', 'Ollama');
  const parser = new LineParser();
  for await (const text of readStreamText(body, STREAM_STALL_MS)) {
    for (const line of parser.push(text)) {
      const piece = decodeOllamaLine(line);
      if (piece) yield piece;
    }
  }
  const rest = parser.flush();
  if (rest) {
    const piece = decodeOllamaLine(rest);
    if (piece) yield piece;
  }
}

async function* compatStream(request: ProviderRequest, key: string) {
  const base = compatBase(request.baseUrl);
  let response: HttpResponse;
  try {
    response = await postJson(
      `${base}/v1/chat/completions`,
      key ? { authorization: `Bearer ${key}` } : {},
      compatBody(request),
      request.signal,
    );
  } catch (err) {
    if (request.signal?.aborted) throw err;
    throw new ProviderError(
      `Can't reach the endpoint at ${base}. Check the endpoint URL in KOVA AI Settings and make sure the server is running. ${errorMessage(err)}`,
    );
  }
  if (!response.ok)
    throw new ProviderError(`Endpoint ${response.status}: ${await errorBodyExcerpt(response, 300)}`, response.status);
  if ((response.headers.get('content-type') ?? '').includes('text/event-stream')) {
    if (!response.body) throw new ProviderError('Endpoint: response has no body');
    yield* events(response.body, decodeChatCompletionChunk);
    return;
  }
  const reply = (await response.json()) as Record<string, unknown>;
  if (reply && reply.error !== undefined) {
    const error = reply.error as { message?: unknown } | string;
    const text = typeof error === 'string' ? error : typeof error?.message === 'string' ? error.message : '';
    throw new ProviderError(text || 'endpoint error');
  }
  const choice = Array.isArray(reply?.choices) ? (reply.choices[0] as { message?: { content?: unknown } }) : undefined;
  const content = choice?.message?.content;
  if (typeof content === 'string' && content) yield content;
}

export const assistantProviders: AssistantProvider[] = [
  {
    id: 'claude',
    label: 'Claude (Anthropic)',
    defaultModel: 'claude-sonnet-5',
    models: ['claude-sonnet-5', 'claude-opus-5', 'claude-haiku-4-5'],
    needsKey: true,
    nativeSearch: true,
    stream: claudeStream,
  },
  {
    id: 'openai',
    label: 'OpenAI (GPT)',
    defaultModel: 'gpt-5.5',
    models: ['gpt-5.5', 'gpt-5.6'],
    needsKey: true,
    nativeSearch: true,
    stream: openaiStream,
  },
  {
    id: 'chatgpt',
    label: 'ChatGPT (subscription)',
    defaultModel: 'gpt-5.5',
    models: ['gpt-5.5', 'gpt-5.6-sol'],
    needsKey: false,
    oauth: true,
    stream: chatgptStream,
  },
  {
    id: 'google',
    label: 'Google (Gemini)',
    defaultModel: 'gemini-2.5-flash',
    models: ['gemini-2.5-flash', 'gemini-2.5-pro', 'gemini-2.5-flash-lite'],
    needsKey: true,
    nativeSearch: true,
    stream: geminiStream,
  },
  {
    id: 'ollama',
    label: 'Ollama (local)',
    defaultModel: 'qwen3.6:35b-a3b',
    needsKey: false,
    localModel: true,
    advanced: true,
    stream: ollamaStream,
  },
  {
    id: 'openai-compat',
    label: 'Custom endpoint (OpenAI-compatible)',
    defaultModel: 'gpt-5.5',
    needsKey: false,
    localModel: true,
    stream: compatStream,
  },
];

export const findProvider = (id: string) => assistantProviders.find((p) => p.id === id);
