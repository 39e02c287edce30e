// What the frame shows of local and community plugins: load errors, index
// entries, and the version order used to offer updates.

export type LocalPluginStage = 'manifest' | 'entry' | 'compile' | 'contract';

export interface LocalPluginError {
  id: string;
  stage: LocalPluginStage;
  message: string;
  detail: string;
}

export interface CommunityPluginEntry {
  id: string;
  name: string;
  version: string;
  author?: string;
  description?: string;
  repo?: string;
  /** Hex SHA-256 of the script at download.main, when the index gives one. */
  sha256?: string;
  download: { manifest: string; main: string };
}

/** −1, 0 or 1 over the first three dotted numbers; a part that is not a number makes them equal. */
export function compareVersions(a: string, b: string): number {
  const parse = (v: string) => v.split('.').map((part) => (/^\d+/.test(part) ? parseInt(part, 10) : NaN));
  const left = parse(a);
  const right = parse(b);
  if ([...left, ...right].some(Number.isNaN)) return 0;
  for (let i = 0; i < 3; i++) {
    const d = (left[i] ?? 0) - (right[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}
