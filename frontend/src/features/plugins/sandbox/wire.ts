// The two ends of a local plugin's channel: values cross as structured clones, functions as
// handles the other end calls back through the channel, anything else that cannot cross as null.

export interface Endpoint {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

type Request =
  | { t: 'call'; path: string[]; args: unknown[] }
  | { t: 'fn'; id: number; args: unknown[] }
  | { t: 'control'; what: string; data?: unknown };
type Message =
  (Request & { call: number }) | { t: 'reply'; call: number; ok: boolean; value?: unknown; message?: string };

const FN = '__kovaFunction';

/** One end: keeps its functions the other end may call, and the calls it waits on. */
export class Wire {
  private functions = new Map<number, (...args: unknown[]) => unknown>();
  private waiting = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  private next = 1;

  constructor(
    private readonly end: Endpoint,
    private readonly handlers: {
      call?(path: string[], args: unknown[]): unknown;
      control?(what: string, data: unknown): unknown;
    },
  ) {
    end.onmessage = (event) => void this.receive(event.data as Message);
  }

  /** A value as it may cross: functions become handles, what cannot be cloned becomes null. */
  encode(value: unknown, seen = new Set<unknown>()): unknown {
    if (typeof value === 'function') {
      const id = this.next++;
      this.functions.set(id, value as (...args: unknown[]) => unknown);
      return { [FN]: id };
    }
    if (value === null || typeof value !== 'object') return value;
    if (seen.has(value)) return null;
    seen.add(value);
    if (Array.isArray(value)) return value.map((v) => this.encode(v, seen));
    const proto = Object.getPrototypeOf(value);
    if (proto === Object.prototype || proto === null) {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, this.encode(v, seen)]));
    }
    try {
      return structuredClone(value);
    } catch {
      return null;
    }
  }

  decode(value: unknown): unknown {
    if (value === null || typeof value !== 'object') return value;
    if (Array.isArray(value)) return value.map((v) => this.decode(v));
    const record = value as Record<string, unknown>;
    if (typeof record[FN] === 'number') {
      const id = record[FN];
      return (...args: unknown[]) => this.request({ t: 'fn', id, args: args.map((a) => this.encode(a)) });
    }
    if (Object.getPrototypeOf(value) !== Object.prototype) return value;
    return Object.fromEntries(Object.entries(record).map(([k, v]) => [k, this.decode(v)]));
  }

  request(message: Request): Promise<unknown> {
    const call = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(call, { resolve, reject });
      this.end.postMessage({ ...message, call });
    });
  }

  private async receive(message: Message): Promise<void> {
    if (message.t === 'reply') {
      const waiter = this.waiting.get(message.call);
      this.waiting.delete(message.call);
      if (!waiter) return;
      if (message.ok) waiter.resolve(this.decode(message.value));
      else waiter.reject(new Error(message.message));
      return;
    }
    let reply: Message;
    try {
      const args = 'args' in message ? (message.args.map((a) => this.decode(a)) as unknown[]) : [];
      let value: unknown;
      if (message.t === 'fn') {
        const fn = this.functions.get(message.id);
        if (!fn) throw new Error('this function is gone');
        value = await fn(...args);
      } else if (message.t === 'call') value = await this.handlers.call?.(message.path, args);
      else value = await this.handlers.control?.(message.what, message.data);
      reply = { t: 'reply', call: message.call, ok: true, value: this.encode(value) };
    } catch (error) {
      reply = {
        t: 'reply',
        call: message.call,
        ok: false,
        message: error instanceof Error ? error.message : String(error),
      };
    }
    this.end.postMessage(reply);
  }
}
