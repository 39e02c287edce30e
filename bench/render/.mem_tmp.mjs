import fs from 'node:fs';
import { launchApp, webProcessPids } from '../../tests/e2e/app.mjs';
const pss = (app) => { let kb = 0; for (const pid of webProcessPids(app)) { try { kb += Number(/Pss:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0); } catch {} } return (kb / 1024).toFixed(0); };
const rss = (app) => { let kb = 0; for (const pid of webProcessPids(app)) { try { kb += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0); } catch {} } return (kb / 1024).toFixed(0); };
const app = await launchApp({});
try {
  await app.skipFirstRun();
  await new Promise((r) => setTimeout(r, 12000));
  const a = `settled: PSS ${pss(app)} RSS ${rss(app)}`;
  fs.writeFileSync('/tmp/memb/note.md', fs.readFileSync('/usr/share/doc/git/README.md', 'utf8').repeat(6));
  await app.run((f) => window.__kovaAgentExecute(`kova.core.openFile ${JSON.stringify({ path: f })}`), '/tmp/memb/note.md');
  await new Promise((r) => setTimeout(r, 40000));
  console.log(`${a}; 40 s after a 20 KB note: PSS ${pss(app)} RSS ${rss(app)}`);
} finally { await app.close(); }
