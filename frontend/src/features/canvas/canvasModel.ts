// Canvas models built from outside data, and the templates a new canvas starts from.

import type { CanvasModel, CanvasTemplate } from '../../core/seams';

/** Nodes need a unique text id; edges must join known nodes. What fails is skipped with a warning. */
export function canvasModelFromData(data: unknown): CanvasModel {
  const input = (data ?? {}) as { nodes?: unknown; edges?: unknown };
  const nodes: CanvasModel['nodes'] = [];
  const ids = new Set<string>();
  for (const raw of Array.isArray(input.nodes) ? input.nodes : []) {
    const node = raw as { id?: unknown; text?: unknown; color?: unknown };
    if (typeof node?.id !== 'string' || !node.id) {
      console.warn('canvasModelFromData: node has invalid/missing id — skipping');
      continue;
    }
    if (ids.has(node.id)) {
      console.warn(`canvasModelFromData: duplicate node id "${node.id}" — skipping`);
      continue;
    }
    ids.add(node.id);
    nodes.push({
      id: node.id,
      text: String(node.text ?? ''),
      ...(typeof node.color === 'string' ? { color: node.color } : {}),
    });
  }
  const edges: CanvasModel['edges'] = [];
  for (const raw of Array.isArray(input.edges) ? input.edges : []) {
    const edge = raw as { from?: unknown; to?: unknown; rel?: unknown; label?: unknown };
    if (typeof edge?.from !== 'string' || typeof edge?.to !== 'string' || !ids.has(edge.from) || !ids.has(edge.to)) {
      console.warn('canvasModelFromData: edge to an unknown node — skipping');
      continue;
    }
    edges.push({ from: edge.from, to: edge.to, ...(typeof edge.rel === 'string' ? { rel: edge.rel } : {}) });
  }
  return { nodes, edges };
}

export const CANVAS_TEMPLATES: CanvasTemplate[] = [
  { key: 'mindmap', label: 'Mind map', hint: 'Central idea + branches', source: 'n1: Central idea' },
  { key: 'flowchart', label: 'Flowchart', hint: 'Start → steps → end', source: 'n1: Start\nn2: End\nn1 -> n2' },
  { key: 'kanban', label: 'Kanban', hint: 'To Do / Doing / Done', source: 'n1: To Do\nn2: Doing\nn3: Done' },
];
