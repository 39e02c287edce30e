import type { Root } from 'mdast';
import type { VFile } from 'vfile';
import { isEditableBlock, rawSourceKinds } from './editableBlocks';
import { chunkRunOn, placeholderMark } from './runState';
import { addHProperties, endOffset, startOffset, walk, type MdNode } from './mdastTypes';

function sliceOf(node: MdNode, text: string): string | undefined {
  const start = startOffset(node);
  const end = endOffset(node);
  return start !== undefined && end !== undefined ? text.slice(start, end) : undefined;
}

/** The whole line the block starts on, indentation included, as written. */
function openingLine(text: string, start: number): string {
  const from = text.lastIndexOf('\n', start - 1) + 1;
  const to = text.indexOf('\n', start);
  return text.slice(from, to < 0 ? text.length : to).replace(/\r$/, '');
}

function stampTaskLines(tree: MdNode): void {
  const mark = chunkRunOn() ? placeholderMark.taskLine : '';
  walk(tree, (node) => {
    if (node.type !== 'listItem' || typeof node.checked !== 'boolean') return;
    const line = node.position?.start.line;
    if (typeof line !== 'number') return;
    addHProperties(node, { dataTaskLine: mark + String(line), dataTaskChecked: node.checked ? '1' : '0' });
  });
}

function stampRawSources(block: MdNode, text: string): void {
  walk(block, (node) => {
    if (node === block) return;
    // A reference link's text is edited as text; its source tells the editor the label it uses.
    const kind = rawSourceKinds.has(node.type) ? 'dataQnRaw' : node.type === 'linkReference' ? 'dataQnRef' : null;
    const raw = kind ? sliceOf(node, text) : undefined;
    if (kind && raw !== undefined) addHProperties(node, { [kind]: raw });
  });
}

/** Task-line numbers, and block indexes with their sources on editable top-level blocks. */
export function blockSourceAttributes() {
  return (tree: Root, file: VFile) => {
    const text = String(file.value ?? '');
    stampTaskLines(tree as MdNode);
    const mark = chunkRunOn() ? placeholderMark.blockIndex : '';
    (tree as MdNode).children?.forEach((node, index) => {
      const slice = sliceOf(node, text);
      if (slice === undefined || !isEditableBlock(node, slice)) return;
      addHProperties(node, { dataBlockIndex: mark + String(index), dataEditable: '1' });
      stampRawSources(node, text);
      if (node.type === 'code') {
        addHProperties(node, {
          dataBlockType: 'code',
          dataFenceOpen: openingLine(text, startOffset(node)!),
          spellCheck: 'false',
        });
      }
    });
  };
}
