// CPU time of the program's processes, read from /proc: for the benches that measure what the
// program costs at rest or while something runs.

import { readFileSync, readdirSync } from 'node:fs';

import { programPids } from '../../tests/e2e/app.mjs';

export const TICKS = 100; // USER_HZ

/** {comm, ppid, ticks} of a process's or a thread's stat file; throws when it is gone. */
export function readStat(file) {
  const stat = readFileSync(file, 'utf8');
  const close = stat.lastIndexOf(')');
  const fields = stat.slice(close + 2).split(' ');
  return {
    comm: stat.slice(stat.indexOf('(') + 1, close),
    ppid: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]),
  };
}

/** The thread ids of process `pid` (none when it is gone). */
export function threadIds(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
}

/** pid -> {comm, ppid, ticks} of every process. */
export function processTable() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      table.set(Number(entry), readStat(`/proc/${entry}/stat`));
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

/** The processes `roots` and their descendants, by kind: program, web or network. */
export function processKinds(table, roots) {
  const found = new Map();
  const visit = (pid) => {
    const p = table.get(pid);
    if (!p || found.has(pid)) return;
    found.set(
      pid,
      p.comm.startsWith('WebKitWebProc') ? 'web' : p.comm.startsWith('WebKitNetwork') ? 'network' : 'program',
    );
    for (const [child, c] of table) if (c.ppid === pid) visit(child);
  };
  roots.forEach(visit);
  return found;
}

/** The launched program's process and its descendants, by kind. */
export const programProcesses = (table, app) => processKinds(table, programPids(app));

/** Cores each kind of process of `pids` (from `processKinds`) used between two tables `seconds` apart. */
export function coresBetween(before, after, pids, seconds) {
  const cores = { program: 0, web: 0, network: 0 };
  for (const [pid, kind] of pids) {
    const a = before.get(pid);
    const b = after.get(pid);
    if (a && b) cores[kind] += (b.ticks - a.ticks) / TICKS / seconds;
  }
  return cores;
}

/** Cores each kind of process used over `seconds` (a promise of {program, web, network}). */
export async function coresOver(seconds, roots) {
  const before = processTable();
  const pids = processKinds(before, roots);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return coresBetween(before, processTable(), pids, seconds);
}
