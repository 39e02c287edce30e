import type { Root } from 'mdast';
import { headingSlug } from './headingSlug';
import { chunkRunOn, headingList, placeholderMark } from './runState';
import { addHProperties, walk, type MdNode } from './mdastTypes';

/** Text pieces first, then inline code pieces, as the outline shows them. */
export function headingText(heading: MdNode): string {
  let text = '';
  let code = '';
  walk(heading, (node) => {
    if (node === heading) return;
    if (node.type === 'text') text += node.value ?? '';
    else if (node.type === 'inlineCode') code += node.value ?? '';
  });
  return text + code;
}

/** Gives the headings of one run their unique ids, in document order. */
export function createHeadingSlugger(): (text: string) => string {
  let counter = 0;
  const used = new Set<string>();
  return (text: string) => {
    let id = headingSlug(text);
    if (id === '') id = `heading-${counter}`;
    if (used.has(id)) {
      let n = 1;
      while (used.has(`${id}-${n}`)) n++;
      id = `${id}-${n}`;
    }
    used.add(id);
    counter++;
    return id;
  };
}

export function headingIds() {
  return (tree: Root) => {
    headingList.length = 0;
    if (chunkRunOn()) {
      // The document's slugger runs when the chunks are joined; here only the order is known.
      walk(tree as MdNode, (node) => {
        if (node.type !== 'heading') return;
        const id = placeholderMark.headingId + String(headingList.length);
        addHProperties(node, { id });
        headingList.push({ level: node.depth ?? 1, text: headingText(node), id });
      });
      return;
    }
    const slug = createHeadingSlugger();
    walk(tree as MdNode, (node) => {
      if (node.type !== 'heading') return;
      const text = headingText(node);
      const id = slug(text);
      addHProperties(node, { id });
      headingList.push({ level: node.depth ?? 1, text, id });
    });
  };
}
