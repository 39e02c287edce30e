// What the library asks of the cloud account: the session, the sync pause
// before a reset, the reset notice and the device identifier. The account
// side is not part of this build, so the session is absent and the sync
// steps have nothing to wait for; the device identifier is kept locally.

const DEVICE_KEY = 'kova-cloud-device-id';

export interface CloudSession {
  user: { id: string };
}

export async function getSession(): Promise<CloudSession | null> {
  return null;
}

export async function awaitSyncIdle(): Promise<void> {}

export async function resetCloudAfterLocalReset(): Promise<void> {}

export async function maybeSyncGravityLabels(): Promise<void> {}

/** The local paths the cloud document map lists as published. */
export function publishedPaths(): string[] {
  return [];
}

/** The device identifier, created once and kept in localStorage. */
export function deviceId(): string {
  try {
    const kept = localStorage.getItem(DEVICE_KEY);
    if (kept) return kept;
    const made = crypto.randomUUID();
    localStorage.setItem(DEVICE_KEY, made);
    return made;
  } catch {
    return 'unknown-device';
  }
}
