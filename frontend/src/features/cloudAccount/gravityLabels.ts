// Gravity labels: aggregate names from the library (tags, categories and folder names, each
// with a count; never document text) sent to the account's gravity field at most once a day.

import { zephStore } from '../library/zephIndex';
import { cloudApi } from './cloudApi';

export interface GravityLabel {
  label: string;
  kind: 'tag' | 'constellation';
  count: number;
}

const OFF_KEY = 'kova-gravity-labels-off';
const AT_KEY = 'kova-gravity-labels-at';
const INTERVAL_MS = 86_400_000;
const MAX_LABELS = 500;

export function gravityLabelsEnabled(): boolean {
  return localStorage.getItem(OFF_KEY) !== '1';
}

export function setGravityLabelsEnabled(on: boolean): void {
  if (on) localStorage.removeItem(OFF_KEY);
  else localStorage.setItem(OFF_KEY, '1');
}

export function buildGravityLabels(index: Pick<typeof zephStore, 'paths' | 'meta'> = zephStore): GravityLabel[] {
  const names = new Map<string, number>();
  const folders = new Map<string, number>();
  const add = (map: Map<string, number>, key: string) => map.set(key, (map.get(key) ?? 0) + 1);
  for (const path of index.paths()) {
    const meta = index.meta(path);
    if (!meta) continue;
    for (const tag of meta.tags ?? []) add(names, tag);
    if (meta.category) add(names, meta.category);
    if (meta.folder) {
      const trimmed = meta.folder.replace(/[\\/]+$/, '');
      const name = trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1);
      if (name) add(folders, name);
    }
  }
  return [
    ...[...names].map(([label, count]) => ({ label, kind: 'tag' as const, count })),
    ...[...folders]
      .filter(([, count]) => count >= 2)
      .map(([label, count]) => ({ label, kind: 'constellation' as const, count })),
  ].slice(0, MAX_LABELS);
}

export async function maybeSyncGravityLabels(force = false): Promise<void> {
  try {
    if (!gravityLabelsEnabled()) return;
    const last = Number(localStorage.getItem(AT_KEY) ?? 0) || 0;
    if (!force && Date.now() - last < INTERVAL_MS) return;
    const { getAccessToken } = await import('./cloudAuth');
    if (!(await getAccessToken())) return;
    const labels = buildGravityLabels();
    if (labels.length === 0) return;
    await cloudApi.gravityLabels(labels);
    localStorage.setItem(AT_KEY, String(Date.now()));
  } catch {
    // the next attempt tries again
  }
}
