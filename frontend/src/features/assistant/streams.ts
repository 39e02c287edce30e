// Stream plumbing shared by the model providers: reading a body as text with a stall
// limit, server-sent events and newline-delimited JSON.

import { ProviderError } from './providerError';

export const STREAM_STALL_MS = 180_000;

export function stallMessage(limitMs: number): string {
  return `Stream stalled: no data for ${Math.round(limitMs / 1000)}s — the connection looks dead. Check your network (and the server, if self-hosted), then try again.`;
}

/** The body's text, decoded as UTF-8 across piece boundaries; each read races the stall limit. */
export async function* readStreamText(
  body: ReadableStream<Uint8Array>,
  stallMs: number = STREAM_STALL_MS,
): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  try {
    for (;;) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const stalled = new Promise<'stalled'>((resolve) => {
        timer = setTimeout(() => resolve('stalled'), stallMs);
      });
      const result = await Promise.race([reader.read(), stalled]).finally(() => clearTimeout(timer));
      if (result === 'stalled') {
        reader.cancel().catch(() => {});
        throw new ProviderError(stallMessage(stallMs));
      }
      if (result.done) break;
      const text = decoder.decode(result.value, { stream: true });
      if (text) yield text;
    }
    const rest = decoder.decode();
    if (rest) yield rest;
  } finally {
    reader.releaseLock();
  }
}

export interface StreamEvent {
  event?: string;
  data: string;
}

const EVENT_END = /\r\n\r\n|\n\n|\r\r/;

/** Server-sent events: push text, get the events it completed. */
export class EventStreamParser {
  private buffer = '';

  push(text: string): StreamEvent[] {
    this.buffer += text;
    const events: StreamEvent[] = [];
    for (;;) {
      const match = EVENT_END.exec(this.buffer);
      if (!match) break;
      const block = this.buffer.slice(0, match.index);
      this.buffer = this.buffer.slice(match.index + match[0].length);
      const event = parseEventBlock(block);
      if (event) events.push(event);
    }
    return events;
  }
}

function parseEventBlock(block: string): StreamEvent | null {
  let type: string | undefined;
  const data: string[] = [];
  for (const line of block.split(/\r\n|\n|\r/)) {
    if (line === '' || line.startsWith(':')) continue;
    if (line.startsWith('event:')) type = line.slice(6).trim();
    else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^ /, ''));
  }
  if (data.length === 0 && type === undefined) return null;
  return { ...(type !== undefined ? { event: type } : {}), data: data.join('\n') };
}

/** Newline-delimited JSON: complete lines, trimmed; flush gives the unterminated rest. */
export class LineParser {
  private buffer = '';

  push(text: string): string[] {
    this.buffer += text;
    const lines: string[] = [];
    let at = this.buffer.indexOf('\n');
    while (at >= 0) {
      const line = this.buffer.slice(0, at).trim();
      if (line) lines.push(line);
      this.buffer = this.buffer.slice(at + 1);
      at = this.buffer.indexOf('\n');
    }
    return lines;
  }

  flush(): string | null {
    const rest = this.buffer.trim();
    this.buffer = '';
    return rest || null;
  }
}
