// The public community plugin index and installing from it into the local
// plugins folder. The index is outside input: an id names a folder, so only
// plain names are accepted, and a script must match the SHA-256 the index
// gives for it before anything is written.

import type { CommunityPluginEntry } from '../../core/plugins/localPluginTypes';
import { validateManifest } from './localPlugins';

export interface CommunityEnvironment {
  indexUrl: string;
  zephFolder(): string | null;
  get(url: string): Promise<{ status: number; statusText: string; text: string }>;
  ensureFile(path: string, content: string): Promise<unknown>;
  writeFile(path: string, content: string): Promise<unknown>;
  reload(): Promise<unknown>;
  sha256Hex(text: string): Promise<string>;
}

const SAFE_ID = /^[A-Za-z0-9._-]+$/;

/** A plugin id that can name a folder of its own: plain characters, not "." or "..". */
export const isSafePluginId = (id: string) => SAFE_ID.test(id) && id !== '.' && id !== '..';

const isText = (v: unknown): v is string => typeof v === 'string';

function usableEntry(value: unknown): value is CommunityPluginEntry {
  const e = value as Partial<CommunityPluginEntry> | null;
  return Boolean(
    e &&
    isText(e.id) &&
    isText(e.name) &&
    isText(e.version) &&
    e.download &&
    isText(e.download.manifest) &&
    isText(e.download.main) &&
    isSafePluginId(e.id),
  );
}

async function fetchText(env: CommunityEnvironment, url: string): Promise<string> {
  const reply = await env.get(url);
  if (reply.status < 200 || reply.status > 299) throw new Error(`${reply.status} ${reply.statusText} — ${url}`);
  return reply.text;
}

export async function fetchCommunityIndex(env: CommunityEnvironment): Promise<CommunityPluginEntry[]> {
  const text = await fetchText(env, env.indexUrl);
  let index: unknown;
  try {
    index = JSON.parse(text);
  } catch (err) {
    throw new Error(`community index is not valid JSON: ${err instanceof Error ? err.message : String(err)}`, {
      cause: err,
    });
  }
  const plugins = (index as { plugins?: unknown } | null)?.plugins;
  if (!Array.isArray(plugins)) throw new Error('community index has no `plugins` array');
  return plugins.filter(usableEntry);
}

export async function installCommunityPlugin(env: CommunityEnvironment, entry: CommunityPluginEntry): Promise<void> {
  const folder = env.zephFolder();
  if (!folder) throw new Error('Set your Zeph folder first (Settings → General) — plugins install into it.');
  if (!isSafePluginId(entry.id))
    throw new Error(`'${entry.id}' is not a usable plugin id (letters, digits, ".", "_" and "-" only)`);
  const [manifestText, script] = await Promise.all([
    fetchText(env, entry.download.manifest),
    fetchText(env, entry.download.main),
  ]);
  validateManifest(JSON.parse(manifestText), entry.id);
  if (isText(entry.sha256)) {
    const actual = await env.sha256Hex(script);
    if (actual !== entry.sha256.trim().toLowerCase()) {
      throw new Error(
        `the downloaded script does not match the index's SHA-256 for '${entry.id}' — nothing was installed`,
      );
    }
  }
  const target = `${folder}/.kova/plugins/${entry.id}`;
  await env.ensureFile(`${target}/manifest.json`, '');
  await env.writeFile(`${target}/manifest.json`, manifestText);
  await env.writeFile(`${target}/main.js`, script);
  await env.reload();
}

export { textSha256Hex as sha256Hex } from '../../core/documents/diskBase';
