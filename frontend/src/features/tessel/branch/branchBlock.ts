// The walk of a branch fence; the position lives only in the rendered element.

import { makeElement, takeFenceBlocks } from '../blockDom';
import { findDanglingTargets, isTerminal, parseBranchFence, type BranchModel } from './branchFence';

export function renderBranchBlock(model: BranchModel, doc: Document = document): HTMLDivElement {
  const root = doc.createElement('div');
  root.className = 'qn-branch';
  root.setAttribute('data-qn-branch-rendered', '1');
  let current = model.start;
  let trail: string[] = [];
  const button = (className: string, text: string) => makeElement(doc, 'button', className, text);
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
  takeFenceBlocks(container, 'branch', (text, pre) => {
    const model = parseBranchFence(text);
    if ('error' in model) {
      console.warn('[kova-md] branch fence parse failed:', model.error);
      return;
    }
    const dangling = findDanglingTargets(model);
    if (dangling.length > 0) console.warn('[kova-md] branch has dangling targets:', dangling.join(', '));
    pre.replaceWith(renderBranchBlock(model, container.ownerDocument));
  });
}
