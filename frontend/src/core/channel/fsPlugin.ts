// The window shell's fs plugin, for files inside its scope. The binary read's
// reply is Base64 text; it becomes bytes here, the one place that decodes it.

import { base64ToBytes } from './base64';
import { invokePlugin } from './ipc';

/** A path relative to one of the shell's base folders, as `plugin:path` numbers them. */
export interface FsOptions {
  baseDir?: number;
}

/** The file's bytes; rejects with the shell's text (outside the scope, a pipe or device …). */
export async function readFsFileBytes(path: string, options: FsOptions = {}): Promise<Uint8Array> {
  return base64ToBytes(await invokePlugin<string>('fs', 'read_file', { path, options }));
}
