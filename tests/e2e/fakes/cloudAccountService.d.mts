// Types of the local cloud fake, for the front end's unit tests that start it.

export interface FakeSyncDoc {
  sha: string;
  bytes: Buffer;
  doc_id?: string;
}

export interface FakeCloudState {
  accounts: Map<string, { id: string; email: string; password: string }>;
  tokens: Map<string, string>;
  profiles: Map<string, { id: string; handle: string; display_name: string | null; bio: string | null }>;
  docs: Map<string, { id: string; slug: string; status: string; title: string; content: string; owner: string }>;
  syncDocs: Map<string, FakeSyncDoc>;
  blob: { bytes: Buffer; sha: string } | null;
  generation: number;
  requests: { method: string; path: string; search: string }[];
  unreachable: boolean;
  issueAuthCode(email: string): string;
}

export interface FakeCloudService {
  url: string;
  state: FakeCloudState;
  /** Lists a document under any logical path, as another client (or a hostile service) could. */
  putSyncDoc(path: string, content: string | Buffer, docId?: string): void;
  close(): Promise<void>;
}

export function startCloudAccountService(options?: { accounts?: Record<string, string> }): Promise<FakeCloudService>;
