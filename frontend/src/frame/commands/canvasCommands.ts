// The canvas commands: a new empty canvas, one drawn from data, and a new
// canvas file in a chosen folder.

import {
  canvasFromRunel,
  canvasModelFromData,
  newCanvasModel,
  serializeCanvas,
  serializeCanvasDocument,
} from '../../core/seams';
import { noteDiskText } from '../../core/documents/diskBase';
import type { Command } from '../../core/registries/registries';
import { argsOf, createInFolder, lastSegment, store, text } from './commandSupport';

export function canvasCommands(): Command[] {
  return [
    {
      id: 'kova.core.newCanvas',
      title: 'Canvas: New',
      access: 'write-file',
      run() {
        store().addCanvasTab();
      },
    },
    {
      id: 'kova.canvas.create',
      title: 'Canvas: Draw mind-map / diagram from data',
      access: 'write-file',
      params:
        '{title?, runel?} OR {title?, nodes:[{id,text,color?}], edges:[{from,to,rel?,label?}]} — runel is ' +
        '`[A] → [B] ::mod(rel="…")` lines (share anchor names for one-to-many); omit positions for auto-layout; ' +
        'rel ∈ associate|is-a|part-of|depends|causes|flows|supports|opposes|equiv',
      run(args) {
        const a = argsOf(args);
        // An empty runel text counts as absent: the nodes and edges beside it are drawn.
        const model = typeof a.runel === 'string' && a.runel !== '' ? canvasFromRunel(a.runel) : canvasModelFromData(a);
        const tabId = store().addCanvasTab({ source: serializeCanvas(model), name: text(a.title) });
        return { tabId, nodes: model.nodes.length, edges: model.edges.length };
      },
    },
    {
      id: 'kova.core.newCanvasIn',
      title: 'Canvas: New In Folder…',
      access: 'write-file',
      params: '{dir}',
      async run(args) {
        const dir = text(argsOf(args).dir);
        if (!dir) throw new Error('newCanvasIn requires {dir}');
        const model = newCanvasModel();
        const written = serializeCanvasDocument(model);
        const path = await createInFolder(dir, 'Untitled Canvas', written);
        const tabId = store().addCanvasTab({
          path,
          source: serializeCanvas(model),
          name: lastSegment(path).replace(/\.md$/i, ''),
          owned: true,
        });
        noteDiskText(tabId, written);
        return path;
      },
    },
  ];
}
