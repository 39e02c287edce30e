import type { MdNode } from './mdastTypes';

export const editableBlockKinds: ReadonlySet<string> = new Set(['paragraph', 'heading', 'list', 'blockquote', 'code']);

/** Fence languages whose blocks come alive after rendering and are never edited in place. */
export const opaqueFenceLanguages: ReadonlySet<string> = new Set([
  'mermaid',
  'vega-lite',
  'vega',
  'interact',
  'image',
  'canvas',
  'table',
  'media',
  'quiz',
  'branch',
  'chart',
  'kova-encrypted',
]);

/** Inline nodes whose Markdown source travels on their element, edited whole. */
export const rawSourceKinds: ReadonlySet<string> = new Set([
  'inlineMath',
  'footnoteReference',
  'image',
  'imageReference',
]);

const fencedOpening = /^\s{0,3}(`{3,}|~{3,})/;

function holdsRawHtml(node: MdNode): boolean {
  return (node.children ?? []).some((child) => child.type === 'html' || holdsRawHtml(child));
}

// An item holds paragraphs, code, quotes of paragraphs and lists of such items: the editor
// writes each of them back.
function isEditableItemPart(child: MdNode): boolean {
  switch (child.type) {
    case 'paragraph':
      return true;
    case 'code':
      return !(child.lang && opaqueFenceLanguages.has(child.lang));
    case 'blockquote':
      return !child.data?.hName && (child.children ?? []).every((part) => part.type === 'paragraph');
    case 'list':
      return isEditableList(child);
    default:
      return false;
  }
}

function isSimpleListItem(item: MdNode): boolean {
  return (item.children ?? []).every(isEditableItemPart);
}

function isEditableList(list: MdNode): boolean {
  const items = list.children ?? [];
  return items.length > 0 && items.every(isSimpleListItem);
}

/** Whether a top-level block may be edited in place, judged by its kind, shape and source slice. */
export function isEditableBlock(node: MdNode, slice: string | undefined): boolean {
  switch (node.type) {
    case 'paragraph':
    case 'heading':
      return !holdsRawHtml(node);
    case 'list':
      return isEditableList(node);
    case 'blockquote':
      if (node.data?.hName) return false;
      return (node.children ?? []).every((child) => child.type === 'paragraph');
    case 'code':
      if (node.lang && opaqueFenceLanguages.has(node.lang)) return false;
      return slice !== undefined && fencedOpening.test(slice);
    default:
      return false;
  }
}
