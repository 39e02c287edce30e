// Which fetch() carries the cloud's requests: the shell's HTTP client in the program; tests
// put the runtime's own fetch in its place to reach local fakes.

import { shellFetch, type FetchLike } from './shellFetch';

let transport: FetchLike = shellFetch;

export function cloudTransport(): FetchLike {
  return transport;
}

export function setCloudTransport(next: FetchLike | null): void {
  transport = next ?? shellFetch;
}
