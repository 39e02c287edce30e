// A stand-in for the window shell's command channel and event bridge, for
// unit tests. Calls are recorded as the native side would receive them: after
// a JSON round trip, so a key holding `undefined` is missing, as it would be.

import { type Mock, vi } from 'vitest';
import type { CommandArgs, CommandMessage, EventBridge } from '../core/channel/ipc';

export interface RecordedCall {
  cmd: string;
  args: CommandArgs;
}

/** Answers one call: return the reply, or throw to reject with that error. */
export type FakeReply = (call: RecordedCall) => unknown;

export interface FakeShell {
  calls: RecordedCall[];
}

export function installFakeShell(reply: FakeReply = () => null): FakeShell {
  const calls: RecordedCall[] = [];
  const kova = {
    // WebKit's handler refuses a postMessage detached from it; so does this one.
    postMessage: async function (this: unknown, message: CommandMessage): Promise<unknown> {
      if (this !== kova) throw new TypeError('postMessage called without its handler');
      const call = JSON.parse(JSON.stringify(message)) as RecordedCall;
      calls.push(call);
      return reply(call);
    },
  };
  vi.stubGlobal('webkit', { messageHandlers: { kova } });
  return { calls };
}

export interface FakeBridge extends EventBridge {
  deliver(event: string, payload: unknown): void;
  listenerCount(): number;
  unlisten: Mock<(id: number) => void>;
}

export function installFakeBridge(): FakeBridge {
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const bridge: FakeBridge = {
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten: vi.fn((id: number) => {
      listeners.delete(id);
    }),
    deliver(event, payload) {
      for (const listener of listeners.values()) {
        if (listener.event === event) listener.handler(payload);
      }
    },
    listenerCount: () => listeners.size,
  };
  vi.stubGlobal('__kovaBridge', bridge);
  return bridge;
}
