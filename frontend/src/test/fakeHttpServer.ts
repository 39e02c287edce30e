// A local HTTP server on 127.0.0.1 for tests of code that talks to outside services:
// each route answers a recorded reply (a status, headers and body pieces sent with pauses),
// and every request is kept with its method, path, headers and body.

import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
}

export interface FakeReply {
  status?: number;
  headers?: Record<string, string>;
  /** Sent one after another; a string is sent as UTF-8, bytes as they are. */
  pieces?: (string | Uint8Array)[];
  pauseMs?: number;
}

export type FakeRoute = (request: RecordedRequest) => FakeReply | Promise<FakeReply>;

export interface FakeHttpServer {
  base: string;
  requests: RecordedRequest[];
  route(path: string, handler: FakeRoute | FakeReply): void;
  close(): Promise<void>;
}

export async function startFakeHttpServer(): Promise<FakeHttpServer> {
  const routes = new Map<string, FakeRoute>();
  const requests: RecordedRequest[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const url = req.url ?? '/';
      const recorded: RecordedRequest = {
        method: req.method ?? 'GET',
        path: url,
        headers: req.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      };
      requests.push(recorded);
      const handler = routes.get(url.split('?')[0]);
      void (async () => {
        const reply = handler ? await handler(recorded) : { status: 404, pieces: ['no route'] };
        res.writeHead(reply.status ?? 200, reply.headers ?? {});
        for (const piece of reply.pieces ?? []) {
          res.write(typeof piece === 'string' ? Buffer.from(piece, 'utf8') : piece);
          if (reply.pauseMs) await new Promise((r) => setTimeout(r, reply.pauseMs));
        }
        res.end();
      })();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    route(path, handler) {
      routes.set(path, typeof handler === 'function' ? handler : () => handler);
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** Server-sent events text of the given data payloads. */
export const sse = (...data: unknown[]) =>
  data.map((d) => `data: ${typeof d === 'string' ? d : JSON.stringify(d)}\n\n`).join('');
