// Which fetch() carries the cloud's requests: the shell's HTTP client in the program; tests
// put the runtime's own fetch in its place to reach local fakes.

import { fetchThroughShell, type FetchLike } from '../../core/channel/shellFetch';

let transport: FetchLike = fetchThroughShell;

export function cloudTransport(): FetchLike {
  return transport;
}

export function setCloudTransport(next: FetchLike | null): void {
  transport = next ?? fetchThroughShell;
}
