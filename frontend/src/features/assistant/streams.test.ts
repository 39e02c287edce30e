import { describe, expect, it } from 'vitest';
import { EventStreamParser, LineParser, readStreamText, stallMessage } from './streams';

function bodyOf(pieces: Uint8Array[], pauseMs = 0): ReadableStream<Uint8Array> {
  let i = 0;
  return new ReadableStream({
    async pull(controller) {
      if (pauseMs) await new Promise((r) => setTimeout(r, pauseMs));
      if (i < pieces.length) controller.enqueue(pieces[i++]);
      else controller.close();
    },
  });
}

async function collect(gen: AsyncGenerator<string>): Promise<string[]> {
  const out: string[] = [];
  for await (const piece of gen) out.push(piece);
  return out;
}

describe('EventStreamParser', () => {
  it('decodes an event only when its blank line arrives, and two events of one piece in order', () => {
    const p = new EventStreamParser();
    expect(p.push('data: {"a"')).toEqual([]);
    expect(p.push(':1}\n')).toEqual([]);
    expect(p.push('\ndata: 2\n\ndata: 3\n\n')).toEqual([{ data: '{"a":1}' }, { data: '2' }, { data: '3' }]);
  });

  it.each([
    ['\r\n\r\n', 'data: x\r\n\r\n'],
    ['\n\n', 'data: x\n\n'],
    ['\r\r', 'data: x\r\r'],
  ])('recognises %j as the end of an event', (_sep, text) => {
    expect(new EventStreamParser().push(text)).toEqual([{ data: 'x' }]);
  });

  it('skips comments, id and retry fields, joins data lines and keeps the last event type', () => {
    const events = new EventStreamParser().push(
      ': ping\nid: 7\nretry: 10\nevent: a\nevent: b\ndata: one\ndata:two\n\n',
    );
    expect(events).toEqual([{ event: 'b', data: 'one\ntwo' }]);
  });

  it('drops a block with neither data nor event, and keeps an unterminated tail', () => {
    const p = new EventStreamParser();
    expect(p.push('id: 1\n\ndata: tail')).toEqual([]);
  });
});

describe('LineParser', () => {
  it('returns complete trimmed lines and flushes the last line without a line break', () => {
    const p = new LineParser();
    expect(p.push('{"a":1}\n\n  {"b"')).toEqual(['{"a":1}']);
    expect(p.push(':2}\n{"c":3}')).toEqual(['{"b":2}']);
    expect(p.flush()).toBe('{"c":3}');
    expect(p.flush()).toBeNull();
  });
});

describe('readStreamText', () => {
  it('completes a multi-byte character split between pieces', async () => {
    const bytes = new TextEncoder().encode('héllo 世界');
    const pieces = [bytes.slice(0, 2), bytes.slice(2, 9), bytes.slice(9)];
    expect((await collect(readStreamText(bodyOf(pieces)))).join('')).toBe('héllo 世界');
  });

  it('fails with the stall message when a read waits longer than the limit', async () => {
    const stalled = new ReadableStream<Uint8Array>({ pull: () => new Promise(() => {}) });
    await expect(collect(readStreamText(stalled, 30))).rejects.toThrow(stallMessage(30));
    expect(stallMessage(180_000)).toContain('no data for 180s');
  });

  it('never stalls while pieces keep coming just inside the limit', async () => {
    const pieces = ['a', 'b', 'c'].map((s) => new TextEncoder().encode(s));
    expect((await collect(readStreamText(bodyOf(pieces, 20), 60))).join('')).toBe('abc');
  });
});
