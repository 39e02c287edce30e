// Builds the table of Chinese character variants that in-document search folds
// together, from Debian's unicode-data Unihan files, as the virtual module
// "virtual:cjk-variant-groups": one text of groups separated by "|".

import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

const MODULE_ID = 'virtual:cjk-variant-groups';
const RESOLVED_ID = `\0${MODULE_ID}`;
const UNIHAN_DIR = process.env.KOVA_UNIHAN_DIR ?? '/usr/share/unicode';

// Traditional and simplified forms join a group; further variant forms of these
// characters that Unihan files under other fields are written out here, and
// each row replaces whatever groups its characters would otherwise be in.
const EXTRA_ROWS = ['只祇衹隻', '並併并幷', '乾干幹榦', '哩裏裡里', '面麪麫麵麺', '㓰划劃画畫畵'];

const LINKING_FIELDS = new Set(['kTraditionalVariant', 'kSimplifiedVariant']);

/**
 * Extension A and the basic CJK block up to U+9FD4, the characters of everyday text in
 * either script; later additions to the block are rare forms that only widen the classes.
 */
function inRange(cp: number): boolean {
  return (cp >= 0x3400 && cp <= 0x4dbf) || (cp >= 0x4e00 && cp <= 0x9fd4);
}

function readVariantsFile(): string {
  const plain = `${UNIHAN_DIR}/Unihan_Variants.txt`;
  if (existsSync(plain)) return readFileSync(plain, 'utf8');
  const packed = `${plain}.bz2`;
  if (!existsSync(packed)) {
    throw new Error(
      `CJK variant table: ${packed} not found; install the Debian package unicode-data (scripts/setup.sh does)`,
    );
  }
  return execFileSync('bzip2', ['-dc', packed], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
}

export function buildVariantGroups(unihanVariants: string, extraRows: string[] = EXTRA_ROWS): string[] {
  const parent = new Map<number, number>();
  const find = (x: number): number => {
    let root = x;
    while (parent.get(root) !== root) {
      if (!parent.has(root)) parent.set(root, root);
      else root = parent.get(root)!;
    }
    return root;
  };
  const join = (a: number, b: number) => parent.set(find(a), find(b));
  for (const line of unihanVariants.split('\n')) {
    if (!line.startsWith('U+')) continue;
    const [code, field, values] = line.split('\t');
    if (!LINKING_FIELDS.has(field) || !values) continue;
    const from = parseInt(code.slice(2), 16);
    for (const value of values.trim().split(/\s+/)) {
      const to = parseInt(value.replace(/<.*$/, '').slice(2), 16);
      if (from !== to && inRange(from) && inRange(to)) join(from, to);
    }
  }
  const rowChars = new Set(extraRows.flatMap((row) => [...row].map((c) => c.codePointAt(0)!)));
  const groups = new Map<number, number[]>();
  for (const cp of parent.keys()) {
    if (rowChars.has(cp)) continue;
    const root = find(cp);
    groups.set(root, [...(groups.get(root) ?? []), cp]);
  }
  const lists = [...groups.values(), ...extraRows.map((row) => [...row].map((c) => c.codePointAt(0)!))]
    .filter((group) => group.length > 1)
    .map((group) => group.sort((a, b) => a - b));
  lists.sort((a, b) => a[0] - b[0]);
  return lists.map((group) => String.fromCodePoint(...group));
}

export function cjkVariantGroups(): Plugin {
  let source: string | null = null;
  return {
    name: 'kova-cjk-variant-groups',
    resolveId: (id) => (id === MODULE_ID ? RESOLVED_ID : null),
    load(id) {
      if (id !== RESOLVED_ID) return null;
      source ??= `export default ${JSON.stringify(buildVariantGroups(readVariantsFile()).join('|'))};\n`;
      return source;
    },
  };
}
