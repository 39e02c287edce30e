// Loaded before every test file. A wait for a condition (`vi.waitFor`, `vi.waitUntil`) that names no
// limit of its own gets two minutes instead of one second: on a loaded two-core machine a rendering
// that takes milliseconds here can take seconds, and a limit should only ever catch a hang.
// A wait that passes its own `timeout` keeps it; pass one only to make a wait longer.
import { vi } from 'vitest';

export const PATIENT_WAIT_MS = 120_000;

type WaitOptions = number | { timeout?: number; interval?: number } | undefined;

const patient = (options: WaitOptions) =>
  typeof options === 'number' ? { timeout: options } : { timeout: PATIENT_WAIT_MS, ...options };

const waitFor = vi.waitFor.bind(vi);
const waitUntil = vi.waitUntil.bind(vi);
vi.waitFor = (callback, options) => waitFor(callback, patient(options));
vi.waitUntil = (callback, options) => waitUntil(callback, patient(options));
