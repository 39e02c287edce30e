// Hostile inline shapes (runs of emphasis, strike-through and bracket delimiters) through the whole
// local pipeline at several sizes, beside plain prose of the same size: milliseconds, and how each
// grew with the size; `readmes` is real READMEs of the same size. `node bench/render/parse_shapes.mjs [shape ...]`
import { loadPipeline, realDocuments } from "./loadPipeline.mjs";

const { localDocProcessor, renderChunked } = await loadPipeline();

export const shapes = {
  plain: (n) => "word ".repeat(n / 5),
  readmes: (n) => realDocuments(n).text.slice(0, n),
  "a*": (n) => "a*".repeat(n / 2),
  a_: (n) => "a_".repeat(n / 2),
  "_a ": (n) => "_a ".repeat(n / 3),
  "a~": (n) => "a~".repeat(n / 2),
  "~~a": (n) => "~~a".repeat(n / 3),
  "*_": (n) => "*_".repeat(n / 2),
  "**…a**…": (n) => `${"*".repeat(n / 2)}a${"*".repeat(n / 2)}`,
  "[": (n) => "[".repeat(n),
  "[a](": (n) => "[a](".repeat(n / 4),
  "![": (n) => "![".repeat(n / 2),
  "a`": (n) => "a`".repeat(n / 2),
  "<a": (n) => "<a".repeat(n / 2),
  "==a": (n) => "==a".repeat(n / 3),
  "[[a": (n) => "[[a".repeat(n / 3),
};

const sizes = (process.env.SIZES ?? "10000,20000,40000").split(",").map(Number);
const wanted = process.argv.slice(2);
for (const [name, make] of Object.entries(shapes)) {
  if (wanted.length && !wanted.includes(name)) continue;
  const times = [];
  for (const size of sizes) {
    const t = performance.now();
    await renderChunked(localDocProcessor, `${make(size)}\n`, true);
    times.push(performance.now() - t);
  }
  const grew = times.slice(1).map((ms, i) => (ms / times[i]).toFixed(1) + "x");
  console.log(
    `${name.padEnd(10)} ${times.map((ms) => ms.toFixed(0).padStart(6)).join(" ")} ms  grew ${grew.join(" ")}`,
  );
}
