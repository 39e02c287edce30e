// Raw HTML out of a Markdown text, the rest left exactly as written: what a cloud
// document's reader never sees must not come back as trusted HTML in a local copy.

import type { Root, RootContent } from 'mdast';

function htmlRanges(tree: Root): [number, number][] {
  const ranges: [number, number][] = [];
  const walk = (nodes: RootContent[]) => {
    for (const node of nodes) {
      if (node.type === 'html') {
        const start = node.position?.start.offset;
        const end = node.position?.end.offset;
        if (start !== undefined && end !== undefined) ranges.push([start, end]);
      } else if ('children' in node) walk(node.children as RootContent[]);
    }
  };
  walk(tree.children);
  return ranges;
}

export async function stripRawHtml(markdown: string): Promise<string> {
  const [{ unified }, { default: remarkParse }, { default: remarkGfm }] = await Promise.all([
    import('unified'),
    import('remark-parse'),
    import('remark-gfm'),
  ]);
  const parser = unified().use(remarkParse).use(remarkGfm);
  let text = markdown;
  // Again until none is left: taking "<b>" out of "<<b>script>" leaves a new tag behind.
  for (;;) {
    const ranges = htmlRanges(parser.parse(text) as Root);
    if (ranges.length === 0) return text;
    for (const [start, end] of ranges.sort((a, b) => b[0] - a[0])) text = text.slice(0, start) + text.slice(end);
  }
}
