// The account panel's texts that are computed: sync lines, progress, ages, counts, storage.

import type { SyncRecord } from './librarySync';
import type { AccountStats } from './profile';

export const SYNC_FAILURE_LABELS: Record<string, string> = {
  not_signed_in: 'not signed in',
  network: 'no connection',
  quota_exceeded: 'storage full',
  doc_too_large: 'file too large',
  sync_doc_limit: 'too many files',
  remote_corrupt: 'the cloud copy is damaged',
  generation_behind: 'library was reset on another device',
  reset_pending: 'finishing a library reset — retrying',
  no_local_library: 'no local library to send',
  conflict_after_overwrite: 'another device is syncing — try again',
};

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function timeAgoText(at: number, now = Date.now()): string {
  const s = Math.max(0, Math.floor((now - at) / 1000));
  if (s < 60) return 'just now';
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.floor(m / 60);
  if (h < 24) return `${h}h ago`;
  return `${Math.floor(h / 24)}d ago`;
}

export function syncProgressText(phase: string, loaded?: number, total?: number): string {
  if (!total) return `${phase}…`;
  const show = (n: number) => (total > 4096 ? `${(n / 1048576).toFixed(1)} MB` : String(n));
  return `${phase}… ${show(loaded ?? 0)} / ${show(total)}`;
}

export function syncRecordText(record: SyncRecord | null, now = Date.now()): string {
  if (!record) return 'Not synced yet';
  if (!record.ok) return `Sync failed: ${SYNC_FAILURE_LABELS[record.label] ?? record.label}`;
  let text = 'Synced';
  if (record.docs !== undefined) text += ` ${record.docs} doc${record.docs === 1 ? '' : 's'} ·`;
  if (record.removed && record.removed > 0) text += ` ${record.removed} removed ·`;
  text += ` ${timeAgoText(record.at, now)}`;
  if (record.warn === 'quota_exceeded') text += ' · storage full';
  if (record.warn === 'mass_delete_deferred') text += ' · needs attention';
  return text;
}

export function statsLine(stats: AccountStats): string {
  const galaxies = `${stats.galaxies} galax${stats.galaxies === 1 ? 'y' : 'ies'}`;
  return `On ${plural(stats.chartedBy, 'star chart')} · charting ${galaxies} · ${plural(stats.stars, 'star')}`;
}

export function storagePct(reply: { pct?: number; used?: number; quota?: number }): number {
  if (typeof reply.pct === 'number') return reply.pct;
  const quota = reply.quota ? reply.quota : 1;
  return Math.min(100, Math.round(((reply.used ?? 0) / quota) * 100));
}

/** The meter's colour: red from 100 %, orange from 80 %, else the link colour. */
export const storageColour = (pct: number) => (pct >= 100 ? '#d33' : pct >= 80 ? '#d90' : 'var(--link-color)');
