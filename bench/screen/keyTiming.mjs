// How the key benches time the screen's response: the bench build's `input_latency` (XTest in, X
// DAMAGE out; KOVA_BUILD_DIR, default build/), its samples in milliseconds and their median.
import { execFile } from 'node:child_process';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

export const inputLatency = join(resolve(process.env.KOVA_BUILD_DIR ?? 'build'), 'bench/screen/input_latency');

/** The keys `input_latency` presses, one a sample. */
export const KEY_ARGS = ['key', 'a', 's', 'd', 'f', 'j', 'k', 'l', 'e'];

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/** Milliseconds of each of `samples` samples of `input_latency` with `args` (a sample without change counts as 5 s). */
export async function screenResponse(samples, args) {
  const { stdout } = await promisify(execFile)(inputLatency, ['-n', String(samples), ...args], { timeout: 300_000 });
  return stdout
    .trim()
    .split('\n')
    .map((line) => (line === 'none' ? 5000 : Number(line)));
}
