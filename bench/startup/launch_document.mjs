// Time from the window being shown to the launch document being drawn, with a real README
// given on the command line (medians of RUNS launches, default 5). Run under Xvfb:
//   KOVA_MD_BIN=build/src/kova-md KOVA_FRONTEND_DIST=build/frontend-dist \
//     xvfb-run -a node bench/startup/launch_document.mjs [file.md]
import { existsSync } from 'node:fs';
import { launchApp } from '../../tests/e2e/app.mjs';

const file = process.argv[2] ?? ['/usr/share/doc/git/README.md', '/usr/share/doc/libglib2.0-0/README.md'].find(existsSync);
const runs = Number(process.env.RUNS ?? 5);
const gaps = [];
for (let r = 0; r < runs; r++) {
  const app = await launchApp({ args: [file] });
  try {
    let seen = null;
    for (let t = 0; t < 100 && !seen; t++) {
      seen = await app.run(async () => {
        const shown = performance.getEntriesByName('kova:window-shown')[0];
        const drawn = performance.getEntriesByName('kova:document-drawn')[0];
        return shown && drawn ? { shown: shown.startTime, drawn: drawn.startTime } : null;
      });
      if (!seen) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    if (!seen) throw new Error('the launch document was not drawn');
    gaps.push(seen.drawn - seen.shown);
  } finally {
    await app.close();
  }
}
gaps.sort((a, b) => a - b);
console.log(`${file}: window shown to document drawn, ms: median ${gaps[Math.floor(gaps.length / 2)].toFixed(0)} (min ${gaps[0].toFixed(0)}, max ${gaps.at(-1).toFixed(0)}, ${runs} runs)`);
