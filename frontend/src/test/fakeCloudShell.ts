// A window shell for the cloud reading tests: its HTTP plugin answers from a route function
// (recording each request with its headers), its files live in a map, and the app version,
// folders, clipboard, notifications and a bare star-map template answer plainly.

import { installFakeShell, type RecordedCall } from './fakeShell';

export interface FakeRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
}

export interface FakeReply {
  status: number;
  headers?: Record<string, string>;
  body?: string;
}

export type Route = (request: FakeRequest) => FakeReply | Promise<FakeReply>;

export const APP_DATA = '/data/ai.kova.md';

export interface FakeCloudShell {
  requests: FakeRequest[];
  files: Map<string, string>;
  notices: string[];
  calls: RecordedCall[];
  route: Route;
  version: string | Error;
}

const toBase64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

export function installFakeCloudShell(route: Route = () => ({ status: 404 })): FakeCloudShell {
  const pending = new Map<number, FakeRequest>();
  const bodies = new Map<number, string[]>();
  let rid = 1;
  const fake: FakeCloudShell = { requests: [], files: new Map(), notices: [], calls: [], route, version: '1.4.11' };
  const shell = installFakeShell(async ({ cmd, args }) => {
    const a = args as Record<string, unknown>;
    switch (cmd) {
      case 'plugin:http|fetch': {
        const config = a.clientConfig as { url: string; method: string; headers: [string, string][]; data?: string };
        const request = {
          url: config.url,
          method: config.method,
          headers: Object.fromEntries(config.headers),
          body: config.data,
        };
        fake.requests.push(request);
        pending.set(rid, request);
        return rid++;
      }
      case 'plugin:http|fetch_send': {
        const id = a.rid as number;
        const reply = await fake.route(pending.get(id)!);
        if (reply.status === 0) throw new Error('connection refused');
        bodies.set(id, reply.body ? [toBase64(reply.body)] : []);
        return { status: reply.status, rid: id, headers: Object.entries(reply.headers ?? {}) };
      }
      case 'plugin:http|fetch_read_body': {
        const chunks = bodies.get(a.rid as number) ?? [];
        const data = chunks.shift();
        return data === undefined ? { data: '', done: true } : { data, done: false };
      }
      case 'plugin:http|fetch_cancel_body':
        return null;
      case 'plugin:app|version':
        if (fake.version instanceof Error) throw fake.version;
        return fake.version;
      case 'plugin:path|resolve_directory':
        return a.path ? `${APP_DATA}/${a.path as string}` : APP_DATA;
      case 'create_dir':
        return true;
      case 'read_file': {
        const text = fake.files.get(a.path as string);
        if (text === undefined) throw new Error('No such file or directory (os error 2)');
        return text;
      }
      case 'write_file':
        fake.files.set(a.path as string, a.content as string);
        return null;
      case 'zeph_viz_assets':
        return { template: '<html><body>@@TITLE@@ @@GRAPH_DATA@@</body></html>', vendor: '' };
      case 'kova_notify':
        fake.notices.push(a.body as string);
        return null;
      default:
        return null;
    }
  });
  fake.calls = shell.calls;
  return fake;
}
