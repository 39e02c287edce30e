// The script engine compiles the pipeline's code as it runs: the first note opened after
// start-up paid that, its rendering two to three times as long as the next one's. Once start-up
// has settled, a sample that goes through every step runs on the page while nobody waits for
// it; the results are dropped and nothing is kept. The rendering workers are not warmed: each
// held 55-65 MB while it stayed, and they go after 30 s without work.
import type { DocProcessor } from './createDocProcessor';
import type { ChunkJob } from './chunkJob';
import { runChunkJob } from './chunkJob';
import { sanitizeDocumentHtml } from './sanitizeHtml';
import { nextTask } from '../../core/host/nextTask';

/** A note of every kind of block and inline mark the pipeline's steps meet. */
export const warmUpSample = `# A heading with *emphasis* and \`code\`

Some text with **strong**, _emphasis_, ~~struck~~, ==marked== words, a [link](https://example.invalid/page "Title"),
an autolink https://example.invalid/auto, a [[Wiki page#Part|wiki link]], inline math $x^2 + y$, a footnote[^n]
and a reference [to the guide][guide]. A line that
goes on after a soft break, \\*escaped\\* marks & entities &copy; and <kbd>raw</kbd> HTML.

## Lists

- one item with \`inline code\`
- [ ] a task
- [x] a task done
  - nested *item*
    1. numbered
    2. second

1. first
2. second with [link][guide]

> A quote with **bold** text
> over two lines.

> [!NOTE]
> A callout.

| Column | Other | Right |
| :----- | :---: | ----: |
| a      | *b*   | \`c\`   |
| 1      | 2     | 3     |

\`\`\`js
const answer = (x) => x * 2; // a comment
export function run(list) { return list.map((item) => ({ item, answer: answer(item) })); }
\`\`\`

\`\`\`python
def main(args: list[str]) -> int:
    """Docstring."""
    return len([a for a in args if a.startswith("-")])
\`\`\`

\`\`\`bash
for f in *.md; do echo "$f" | grep -v '^#'; done
\`\`\`

\`\`\`json
{ "key": [1, 2.5, true, null], "nested": { "text": "value" } }
\`\`\`

<details>
<summary>More</summary>

Text *inside* raw HTML.

</details>

$$
\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}
$$

---

[guide]: https://example.invalid/guide "The guide"
[^n]: The footnote's text.
`;

/** The sample as the renderer hands a chunk to the chain. */
export function warmUpJobs(rounds: number): ChunkJob[] {
  const job: ChunkJob = { text: warmUpSample, ownLength: warmUpSample.length, softBreaks: true, htmlAsText: false };
  return Array.from({ length: rounds }, () => job);
}

// Enough runs that the parser's inner loops reach the engine's optimizing compilers; each run on
// the page is a task of its own (10-40 ms while the code is cold).
const PAGE_ROUNDS = 6;

/** Renders the sample on the page a few times, each run in a task of its own. */
export async function warmUpRendering(processor: DocProcessor): Promise<void> {
  await processor.ready();
  for (const job of warmUpJobs(PAGE_ROUNDS)) {
    await nextTask();
    const out = runChunkJob(processor, job);
    if (out.rawHtml && processor.keepsRawHtml) sanitizeDocumentHtml(out.html);
  }
}
