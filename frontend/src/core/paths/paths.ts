// Path helpers shared by the parts of the front end that compare or rebuild
// paths. Paths may come in either separator style ("/" or "\").

import { backendCommands } from '../channel/backendCommands';

/** A content or file URI, opened through the shell's file plugin rather than as a path. */
export const isUri = (path: string) => path.startsWith('content://') || path.startsWith('file://');

export function trimTrailingSeparators(path: string): string {
  return path.replace(/[\\/]+$/, '');
}

/**
 * Canonicalises the folder part of a path and keeps its last part as written,
 * so that a path to a file that does not exist yet still resolves. When the
 * back end cannot canonicalise the folder, the path is returned as it was.
 */
export async function canonicalizeParent(path: string): Promise<string> {
  const lastSeparator = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (lastSeparator < 1) return path;
  const folder = path.slice(0, lastSeparator);
  const lastPart = path.slice(lastSeparator);
  try {
    return (await backendCommands.canonicalizePath(folder)) + lastPart;
  } catch {
    return path;
  }
}

const VERBATIM_PREFIX = '\\\\?\\';
const DRIVE_ROOTED = /^[A-Za-z]:[\\/]/;
const UNC_ROOTED = '\\\\';

/**
 * The key under which two paths count as the same: Windows-style paths
 * (drive-rooted or UNC) compare without case, all others keep theirs.
 */
export function pathKey(path: string): string {
  const plain = path.startsWith(VERBATIM_PREFIX) ? path.slice(VERBATIM_PREFIX.length) : path;
  const key = plain.replaceAll('\\', '/');
  const ignoresCase = DRIVE_ROOTED.test(plain) || plain.startsWith(UNC_ROOTED);
  return ignoresCase ? key.toLowerCase() : key;
}
