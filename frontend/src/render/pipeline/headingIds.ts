import type { Root } from 'mdast';
import { headingSlug } from './headingSlug';
import { headingList } from './runState';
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

export function headingIds() {
  return (tree: Root) => {
    headingList.length = 0;
    let counter = 0;
    const used = new Set<string>();
    walk(tree as MdNode, (node) => {
      if (node.type !== 'heading') return;
      const text = headingText(node);
      let id = headingSlug(text);
      if (id === '') id = `heading-${counter}`;
      if (used.has(id)) {
        let n = 1;
        while (used.has(`${id}-${n}`)) n++;
        id = `${id}-${n}`;
      }
      used.add(id);
      counter++;
      addHProperties(node, { id });
      headingList.push({ level: node.depth ?? 1, text, id });
    });
  };
}
