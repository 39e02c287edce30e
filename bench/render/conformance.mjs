// CommonMark examples through the local document pipeline, beside plain remark on the same examples.
// The attributes the pipeline adds by design (heading ids, block and task data, spellcheck,
// the highlighter's class and spans) are removed before comparing.
import { frontendImport, loadPipeline } from './loadPipeline.mjs';

const { localDocProcessor, runDocPipeline, sanitizeDocumentHtml, JSDOM } = await loadPipeline();
const spec = (await frontendImport('commonmark-spec')).default ?? (await frontendImport('commonmark-spec'));
// The CommonMark example package marks tabs with "→" for display; its own runners turn them back into tabs.
const untab = (text) => text.replace(/\u2192/g, '\t');
const examples = spec.tests.map((ex) => ({ ...ex, markdown: untab(ex.markdown), html: untab(ex.html) }));
const { unified } = await frontendImport('unified');
const remarkParse = (await frontendImport('remark-parse')).default;
const remarkRehype = (await frontendImport('remark-rehype')).default;
const rehypeStringify = (await frontendImport('rehype-stringify')).default;
const plain = unified().use(remarkParse).use(remarkRehype, { allowDangerousHtml: true }).use(rehypeStringify, { allowDangerousHtml: true });

const { document } = new JSDOM('').window;
const template = document.createElement('template');

function normalize(html) {
  template.innerHTML = html;
  const root = template.content;
  for (const el of root.querySelectorAll('*')) {
    for (const attr of Array.from(el.attributes)) {
      if (attr.name.startsWith('data-') || attr.name === 'spellcheck' || (attr.name === 'id' && /^H[1-6]$/.test(el.tagName))) el.removeAttribute(attr.name);
    }
    if (el.classList.contains('hljs')) el.classList.remove('hljs');
    if (el.getAttribute('class') === '') el.removeAttribute('class');
  }
  for (const span of root.querySelectorAll('code span[class^="hljs-"]')) span.replaceWith(...span.childNodes);
  // Sort attributes, then collapse whitespace between tags, as the reference normalizer does.
  for (const el of root.querySelectorAll('*')) {
    const attrs = Array.from(el.attributes).map((a) => [a.name, a.value]).sort(([a], [b]) => a.localeCompare(b));
    attrs.forEach(([n]) => el.removeAttribute(n));
    attrs.forEach(([n, v]) => el.setAttribute(n, v));
  }
  template.innerHTML = template.innerHTML;
  return template.innerHTML.replace(/>\s+</g, '><').replace(/\s+/g, ' ').trim();
}

let ours = 0;
let theirs = 0;
const lost = [];
const lostToSanitizer = [];
const bySection = new Map();
for (const ex of examples) {
  const expected = normalize(ex.html);
  const mine = normalize((await runDocPipeline(localDocProcessor, ex.markdown, false)).html) === expected;
  const plainOk = normalize(String(await plain.process(ex.markdown))) === expected;
  if (mine) ours++;
  if (plainOk) theirs++;
  if (plainOk && !mine) {
    lost.push(ex.number);
    // Raw HTML that can act (scripts, comments, unknown elements and attributes) is cleaned on purpose.
    const cleaned = normalize(sanitizeDocumentHtml(ex.html));
    if (cleaned !== expected && cleaned === normalize((await runDocPipeline(localDocProcessor, ex.markdown, false)).html)) lostToSanitizer.push(ex.number);
    bySection.set(ex.section, (bySection.get(ex.section) ?? 0) + 1);
  }
}
console.log(`CommonMark examples: ${examples.length}`);
console.log(`local pipeline passes: ${ours}`);
console.log(`plain remark passes:   ${theirs}`);
console.log(`passed by plain remark but not by the pipeline: ${lost.length}${lost.length ? ` (examples ${lost.join(', ')})` : ''}`);
console.log(`  of which the raw HTML sanitizer explains: ${lostToSanitizer.length} (examples ${lostToSanitizer.join(', ')})`);
const other = lost.filter((n) => !lostToSanitizer.includes(n));
console.log(`  other causes: ${other.length}${other.length ? ` (examples ${other.join(', ')})` : ''}`);
for (const [section, n] of bySection) console.log(`  ${section}: ${n}`);
if (process.argv.includes('--show')) {
  for (const n of lost) {
    const ex = examples.find((e) => e.number === n);
    console.log(`\n#${n} ${ex.section}\n--- md\n${ex.markdown}--- expected\n${normalize(ex.html)}\n--- pipeline\n${normalize((await runDocPipeline(localDocProcessor, ex.markdown, false)).html)}`);
  }
}
