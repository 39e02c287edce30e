// Branch fences: a choose-your-path walk over named nodes from a start node
// to a terminal one; the position lives only in the rendered element.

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

export function renderBranchBlock(model: BranchModel, doc: Document = document): HTMLDivElement {
  const root = doc.createElement('div');
  root.className = 'qn-branch';
  root.setAttribute('data-qn-branch-rendered', '1');
  let current = model.start;
  let trail: string[] = [];
  const button = (className: string, text: string) => {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = className;
    b.textContent = text;
    return b;
  };
  const draw = () => {
    const node = model.nodes.get(current)!;
    const box = doc.createElement('div');
    box.className = 'qn-branch-node';
    if (trail.length > 0) {
      const path = doc.createElement('div');
      path.className = 'qn-branch-trail';
      path.textContent = [...trail, current].join(' › ');
      box.append(path);
    }
    for (const line of node.body) {
      if (line === '') continue;
      const p = doc.createElement('p');
      p.textContent = line;
      box.append(p);
    }
    if (!isTerminal(node)) {
      for (const choice of node.choices) {
        if (model.nodes.has(choice.target)) {
          const b = button('qn-branch-choice', choice.label);
          b.addEventListener('click', () => {
            trail.push(current);
            current = choice.target;
            draw();
          });
          box.append(b);
        } else {
          const b = button('qn-branch-choice', `${choice.label} — ⚠ undefined node '${choice.target}'`);
          b.disabled = true;
          box.append(b);
        }
      }
    } else {
      const end = doc.createElement('div');
      end.className = 'qn-branch-end';
      end.textContent = '— end —';
      const restart = button('qn-branch-choice qn-branch-restart', '↻ start over');
      restart.addEventListener('click', () => {
        current = model.start;
        trail = [];
        draw();
      });
      box.append(end, restart);
    }
    root.replaceChildren(box);
  };
  draw();
  return root;
}

export function hydrateBranchBlocks(container: HTMLElement): void {
  for (const code of container.querySelectorAll<HTMLElement>('code.language-branch:not([data-qn-branch-claimed])')) {
    code.setAttribute('data-qn-branch-claimed', '1');
    const pre = code.closest('pre');
    if (!pre) continue;
    const model = parseBranchFence(code.textContent ?? '');
    if ('error' in model) {
      console.warn('[kova-md] branch fence parse failed:', model.error);
      continue;
    }
    const dangling = findDanglingTargets(model);
    if (dangling.length > 0) console.warn('[kova-md] branch has dangling targets:', dangling.join(', '));
    pre.replaceWith(renderBranchBlock(model, container.ownerDocument));
  }
}
