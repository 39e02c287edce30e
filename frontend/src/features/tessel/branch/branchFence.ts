// The grammar of branch fences: named nodes with choices leading to other
// nodes, walked from a start node to a terminal one.

export interface BranchNode {
  id: string;
  end: boolean;
  body: string[];
  choices: { label: string; target: string }[];
}

export interface BranchModel {
  start: string;
  nodes: Map<string, BranchNode>;
}

export function parseBranchFence(body: string, info?: string): BranchModel | { error: string } {
  const lines = body.split('\n').map((l) => l.replace(/\r$/, '').trim());
  let start: string | undefined;
  let i = 0;
  for (; i < lines.length; i++) {
    const line = lines[i];
    if (line === '' || line.startsWith('#')) continue;
    if (line.startsWith(':::node')) break;
    const m = /^start\s*=\s*(\S+)$/.exec(line);
    if (!m) return { error: `unrecognized header line: ${line.slice(0, 60)}` };
    start = m[1];
  }
  if (start === undefined && info) start = /start=(\S+)/.exec(info)?.[1];
  const nodes = new Map<string, BranchNode>();
  let current: BranchNode | null = null;
  const store = () => {
    if (current) nodes.set(current.id, current);
  };
  for (; i < lines.length; i++) {
    const line = lines[i];
    const open = /^:::node\s+(\S+)\s*(\(end\))?\s*$/.exec(line);
    if (open) {
      store();
      current = { id: open[1], end: open[2] !== undefined, body: [], choices: [] };
      continue;
    }
    if (line.startsWith(':::node')) {
      // A malformed node line opens nothing: what follows is skipped until a valid one.
      store();
      current = null;
      continue;
    }
    if (!current || line === ':::') continue;
    const choice = /^[-*+]\s+(.+?)\s*(?:→|->)\s*(\S+)\s*$/.exec(line);
    if (choice) current.choices.push({ label: choice[1].trim(), target: choice[2] });
    else current.body.push(line);
  }
  store();
  if (nodes.size === 0) return { error: 'branch has no :::node segments' };
  if (start === undefined) return { error: 'branch needs start = <node-id>' };
  if (!nodes.has(start)) return { error: `start node '${start}' not found` };
  if (![...nodes.values()].some(isTerminal)) return { error: 'branch has no (end) node — every path must terminate' };
  return { start, nodes };
}

export const isTerminal = (node: BranchNode): boolean => node.end || node.choices.length === 0;

export function findDanglingTargets(model: BranchModel): string[] {
  const dangling: string[] = [];
  for (const node of model.nodes.values())
    for (const choice of node.choices)
      if (!model.nodes.has(choice.target)) dangling.push(`${node.id} → ${choice.target}`);
  return dangling;
}
