// Two small services of every cloud transfer: the platform headers and this installation's
// device identifier.

import { invokePlugin } from '../../core/channel/ipc';

const DEVICE_ID_KEY = 'kova-cloud-device-id';

let versionLookup: Promise<string> | null = null;

export function platformName(userAgent: string): 'android' | 'macos' | 'windows' | 'linux' {
  if (/android/i.test(userAgent)) return 'android';
  if (/mac/i.test(userAgent)) return 'macos';
  if (/win/i.test(userAgent)) return 'windows';
  return 'linux';
}

export async function platformHeaders(): Promise<Record<string, string>> {
  versionLookup ??= invokePlugin<string>('app', 'version').catch(() => '');
  const version = await versionLookup;
  const headers: Record<string, string> = {
    'X-Kova-Platform': platformName(typeof navigator === 'undefined' ? '' : navigator.userAgent),
  };
  if (version) headers['X-Kova-Version'] = version;
  return headers;
}

function newDeviceId(): string {
  const uuid = globalThis.crypto?.randomUUID;
  if (typeof uuid === 'function') return uuid.call(globalThis.crypto);
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export function deviceId(): string {
  let stored: string | null;
  try {
    stored = localStorage.getItem(DEVICE_ID_KEY);
  } catch {
    stored = null;
  }
  if (stored) return stored;
  const fresh = newDeviceId();
  try {
    localStorage.setItem(DEVICE_ID_KEY, fresh);
  } catch {
    // without storage every call makes a new identifier
  }
  return fresh;
}
