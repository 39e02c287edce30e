// Each provider's stream decoder: one event's data (or one NDJSON line) to a text piece,
// with the notes for web searches and stop reasons.

import { ProviderError } from './providerError';

type Json = Record<string, unknown>;

function parse(data: string): Json | null {
  if (!data || data === '[DONE]') return null;
  try {
    const value: unknown = JSON.parse(data);
    return value && typeof value === 'object' ? (value as Json) : null;
  } catch {
    return null;
  }
}

const obj = (value: unknown): Json => (value && typeof value === 'object' ? (value as Json) : {});
const str = (value: unknown): string => (typeof value === 'string' ? value : '');

export const MAX_TOKENS_NOTE =
  '_Answer cut off at the Max Output Tokens limit — raise it in Settings → KOVA AI, or ask for a shorter answer._';

export function searchMarker(query: unknown): string {
  const q = str(query);
  return q ? `\n\n🔍 Searching the web: “${q}”\n\n` : '\n\n🔍 Searching the web…\n\n';
}

export function claudeBlockNote(block: Json): string {
  if (block.type === 'server_tool_use' && block.name === 'web_search') return searchMarker(obj(block.input).query);
  if (block.type === 'web_search_tool_result') {
    const content = block.content;
    if (Array.isArray(content)) {
      const n = content.length;
      return n > 0 ? `_Found ${n} result${n === 1 ? '' : 's'}._\n\n` : '_No results._\n\n';
    }
    const code = obj(content).error_code;
    return `_Web search unavailable${code !== undefined && code !== null ? ` (${String(code)})` : ''}._\n\n`;
  }
  return '';
}

export function claudeStopNote(reason: unknown): string {
  if (reason === 'pause_turn')
    return '\n\n_The model paused after a long search. Say “continue” to pick up where it left off._';
  if (reason === 'max_tokens') return `\n\n${MAX_TOKENS_NOTE}`;
  if (reason === 'refusal') return '\n\n_The model declined to continue this response._';
  return '';
}

export function decodeClaudeEvent(data: string): string {
  const event = parse(data);
  if (!event) return '';
  switch (event.type) {
    case 'error':
      throw new ProviderError(str(obj(event.error).message) || 'Claude stream error');
    case 'content_block_delta': {
      const delta = obj(event.delta);
      return delta.type === 'text_delta' ? str(delta.text) : '';
    }
    case 'content_block_start':
      return event.content_block ? claudeBlockNote(obj(event.content_block)) : '';
    case 'message_delta': {
      const delta = obj(event.delta);
      return delta.stop_reason ? claudeStopNote(delta.stop_reason) : '';
    }
    default:
      return '';
  }
}

export function decodeResponsesEvent(data: string): string {
  const event = parse(data);
  if (!event) return '';
  switch (event.type) {
    case 'response.output_text.delta':
      return str(event.delta);
    case 'response.output_item.added': {
      const item = obj(event.item);
      return item.type === 'web_search_call' ? searchMarker(obj(item.action).query) : '';
    }
    case 'error':
      throw new ProviderError(str(event.message) || 'OpenAI stream error');
    case 'response.failed':
      throw new ProviderError(str(obj(obj(event.response).error).message) || 'OpenAI: response failed');
    case 'response.incomplete': {
      const reason = obj(obj(event.response).incomplete_details).reason;
      if (reason === 'max_output_tokens') return `\n\n${MAX_TOKENS_NOTE}`;
      const named = reason !== undefined && reason !== null && reason !== '';
      return `\n\n_The response stopped early${named ? ` (${String(reason)})` : ''}._`;
    }
    default:
      return '';
  }
}

const firstCandidate = (chunk: Json): Json => obj(Array.isArray(chunk.candidates) ? chunk.candidates[0] : undefined);

export function decodeGeminiChunk(data: string): string {
  const chunk = parse(data);
  if (!chunk) return '';
  if (chunk.error !== undefined) throw new ProviderError(str(obj(chunk.error).message) || 'Gemini stream error');
  const parts = obj(firstCandidate(chunk).content).parts;
  return Array.isArray(parts) ? parts.map((p) => str(obj(p).text)).join('') : '';
}

export interface WebSource {
  uri: string;
  title: string;
}

export function geminiSources(data: string): WebSource[] {
  const chunk = parse(data);
  if (!chunk) return [];
  const chunks = obj(firstCandidate(chunk).groundingMetadata).groundingChunks;
  if (!Array.isArray(chunks)) return [];
  const out: WebSource[] = [];
  for (const entry of chunks) {
    const web = obj(obj(entry).web);
    const uri = str(web.uri);
    if (uri) out.push({ uri, title: str(web.title) || uri });
  }
  return out;
}

export function decodeChatCompletionChunk(data: string): string {
  const chunk = parse(data);
  if (!chunk) return '';
  if (chunk.error !== undefined) throw new ProviderError(str(obj(chunk.error).message) || 'OpenAI stream error');
  const choice = obj(Array.isArray(chunk.choices) ? chunk.choices[0] : undefined);
  return str(obj(choice.delta).content);
}

export function decodeOllamaLine(line: string): string {
  const chunk = parse(line);
  if (!chunk) return '';
  if (chunk.error !== undefined) throw new ProviderError(`Ollama: ${String(chunk.error)}`);
  return str(obj(chunk.message).content);
}
