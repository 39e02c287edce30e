// What a process's memory grew by between two moments, by mapping: two copies of
// /proc/<pid>/smaps (and, beside them, glibc's malloc_info), as bench/starmap/memory.mjs keeps
// them with MAPS=<folder>.
//
//   node bench/starmap/mappings.mjs BEFORE.smaps AFTER.smaps
//
// File pages are grouped by file; anonymous memory by what it is: the C heap's main arena
// ([heap]), the C heap's other arenas (their mappings, as malloc_info counts them), named
// regions, and the rest of the anonymous mappings (the script engine's heaps, its allocator's
// pages, large blocks the C heap mapped on their own) by size.
import { existsSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { fileURLToPath } from 'node:url';

const MB = 1024;

/** Mappings of one smaps text: start address, size, name and their counts in kB. */
export function parseSmaps(text) {
  const mappings = [];
  let current = null;
  for (const line of text.split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (head) {
      current = {
        start: BigInt(`0x${head[1]}`),
        end: BigInt(`0x${head[2]}`),
        perms: head[3],
        inode: Number(head[4]),
        name: head[5].trim(),
        rss: 0,
        pss: 0,
        dirty: 0,
        swap: 0,
      };
      mappings.push(current);
      continue;
    }
    const field = /^(\w+):\s+(\d+) kB/.exec(line);
    if (!field || !current) continue;
    if (field[1] === 'Rss') current.rss = Number(field[2]);
    else if (field[1] === 'Pss') current.pss = Number(field[2]);
    else if (field[1] === 'Private_Dirty') current.dirty = Number(field[2]);
    else if (field[1] === 'Swap') current.swap = Number(field[2]);
  }
  return mappings;
}

/** The C heap's arenas from malloc_info: each arena's size and what of it is free, in kB. */
export function parseMallocInfo(xml) {
  const arenas = [];
  for (const heap of xml.matchAll(/<heap nr="(\d+)">([\s\S]*?)<\/heap>/g)) {
    const number = (re) => Number(re.exec(heap[2])?.[1] ?? 0) / 1024;
    const fast = number(/<total type="fast" count="\d+" size="(\d+)"/);
    const rest = number(/<total type="rest" count="\d+" size="(\d+)"/);
    const system = number(/<system type="current" size="(\d+)"/);
    arenas.push({ arena: Number(heap[1]), system, free: fast + rest, used: system - fast - rest });
  }
  const tail = xml.slice(xml.lastIndexOf('</heap>'));
  const mapped = Number(/<total type="mmap" count="\d+" size="(\d+)"/.exec(tail)?.[1] ?? 0) / 1024;
  return { arenas, mapped };
}

// glibc's arenas other than the main one live in 64 MB aligned reservations.
const ARENA_SIZE = 64n * 1024n * 1024n;

function groupOf(mapping, arenaStarts) {
  const { name } = mapping;
  if (name.startsWith('/')) return `file ${basename(name)}`;
  if (name === '[heap]') return 'C heap, main arena';
  if (name.startsWith('[')) return name;
  if (name) return `named ${name}`;
  if (arenaStarts.has(mapping.start - (mapping.start % ARENA_SIZE))) return 'C heap, other arenas';
  const kb = Number(mapping.end - mapping.start) / 1024;
  if (kb >= 64 * MB) return 'anonymous, reservations of 64 MB and more';
  if (kb >= 1 * MB) return 'anonymous, 1-64 MB';
  return 'anonymous, under 1 MB';
}

/** Sums by group; `arenaStarts` are the aligned starts that hold a C-heap arena. */
export function groupMappings(mappings, arenaStarts = new Set()) {
  const groups = new Map();
  for (const m of mappings) {
    const key = groupOf(m, arenaStarts);
    const g = groups.get(key) ?? { rss: 0, pss: 0, dirty: 0, swap: 0 };
    g.rss += m.rss;
    g.pss += m.pss;
    g.dirty += m.dirty;
    g.swap += m.swap;
    groups.set(key, g);
  }
  return groups;
}

// An anonymous read-write mapping at an arena-aligned address whose next mapping is its own
// unused rest (no access) is taken for one of the C heap's arenas.
export function arenaStartsOf(mappings) {
  const starts = new Set();
  for (let i = 0; i < mappings.length; i++) {
    const m = mappings[i];
    if (m.name || m.start % ARENA_SIZE !== 0n) continue;
    const next = mappings[i + 1];
    const whole = (next && next.start === m.end && next.perms.startsWith('---') ? next.end : m.end) - m.start;
    if (whole === ARENA_SIZE) starts.add(m.start);
  }
  return starts;
}

const mb = (kb) => (kb / MB).toFixed(1);

/** Lines telling what each group held at both moments, largest growth first. */
export function compareMappings(beforeText, afterText, { top = 14 } = {}) {
  const before = parseSmaps(beforeText);
  const after = parseSmaps(afterText);
  const arenas = new Set([...arenaStartsOf(before), ...arenaStartsOf(after)]);
  const a = groupMappings(before, arenas);
  const b = groupMappings(after, arenas);
  const keys = new Set([...a.keys(), ...b.keys()]);
  const zero = { rss: 0, pss: 0, dirty: 0, swap: 0 };
  const rows = [...keys]
    .map((key) => ({ key, was: a.get(key) ?? zero, now: b.get(key) ?? zero }))
    .sort((x, y) => y.now.rss - y.was.rss - (x.now.rss - x.was.rss));
  const total = (g) => [...g.values()].reduce((s, v) => ({ rss: s.rss + v.rss, pss: s.pss + v.pss }), zero);
  const lines = ['mapping: RSS before -> after (PSS before -> after, private dirty after), MB'];
  for (const { key, was, now } of rows.slice(0, top))
    lines.push(
      `  ${key}: ${mb(was.rss)} -> ${mb(now.rss)} (${mb(was.pss)} -> ${mb(now.pss)}, dirty ${mb(now.dirty)})`,
    );
  const ta = total(a);
  const tb = total(b);
  lines.push(`  all: ${mb(ta.rss)} -> ${mb(tb.rss)} (${mb(ta.pss)} -> ${mb(tb.pss)})`);
  return lines.join('\n');
}

/** Lines telling the C heap's arenas at both moments, from the malloc_info beside each smaps. */
export function compareMallocInfo(beforeXml, afterXml) {
  const sum = ({ arenas, mapped }) => ({
    system: arenas.reduce((s, a) => s + a.system, 0),
    used: arenas.reduce((s, a) => s + a.used, 0),
    free: arenas.reduce((s, a) => s + a.free, 0),
    mapped,
    count: arenas.length,
  });
  const x = sum(parseMallocInfo(beforeXml));
  const y = sum(parseMallocInfo(afterXml));
  return (
    `C heap (malloc_info), MB: arenas ${x.count} -> ${y.count}, their size ${mb(x.system)} -> ${mb(y.system)}, ` +
    `in use ${mb(x.used)} -> ${mb(y.used)}, free in them ${mb(x.free)} -> ${mb(y.free)}, ` +
    `blocks mapped on their own ${mb(x.mapped)} -> ${mb(y.mapped)}`
  );
}

/** Both comparisons for two smaps files, with the malloc_info files beside them when there. */
export function compareFiles(beforePath, afterPath) {
  let text = compareMappings(readFileSync(beforePath, 'utf8'), readFileSync(afterPath, 'utf8'));
  const info = (path) => path.replace(/\.smaps$/, '.malloc.xml');
  if (existsSync(info(beforePath)) && existsSync(info(afterPath)))
    text += `\n${compareMallocInfo(readFileSync(info(beforePath), 'utf8'), readFileSync(info(afterPath), 'utf8'))}`;
  return text;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [beforePath, afterPath] = process.argv.slice(2);
  if (!beforePath || !afterPath) {
    console.error('usage: node bench/starmap/mappings.mjs BEFORE.smaps AFTER.smaps');
    process.exit(2);
  }
  console.log(compareFiles(beforePath, afterPath));
}
