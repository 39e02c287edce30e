import { describe, expect, test, vi } from 'vitest';
import { hydrateBranchBlocks } from './branchBlock';
import { findDanglingTargets, parseBranchFence, type BranchModel } from './branchFence';

const example = [
  'start = ticket',
  ':::node ticket',
  'A ticket arrives.',
  '',
  'It is urgent.',
  '- Restart it -> restarted',
  '- Check the balancer → lb',
  ':::',
  ':::node restarted',
  'Still down.',
  '- Look at the balancer -> lb',
  ':::node lb (end)',
  'Found it.',
  '- ignored -> ticket',
].join('\n');

describe('branch fence grammar', () => {
  test.each([
    ['begin = x\n:::node a', undefined, 'unrecognized header line: begin = x'],
    ['start = a', undefined, 'branch has no :::node segments'],
    [':::node a', undefined, 'branch needs start = <node-id>'],
    ['start = b\n:::node a', undefined, "start node 'b' not found"],
    [
      'start = a\n:::node a\n- go -> b\n:::node b\n- back -> a',
      undefined,
      'branch has no (end) node — every path must terminate',
    ],
  ])('%j fails with %j', (body, info, error) => expect(parseBranchFence(body, info)).toEqual({ error }));

  test('the start may come from the info text; a later node id replaces the earlier', () => {
    const m = parseBranchFence(':::node a\none\n:::node a\ntwo', 'start=a') as BranchModel;
    expect(m.start).toBe('a');
    expect(m.nodes.get('a')!.body).toEqual(['two']);
    expect(parseBranchFence(':::node a', undefined)).toEqual({ error: 'branch needs start = <node-id>' });
    const glued = parseBranchFence('start = lb(end)\n:::node lb(end)\ntext') as BranchModel;
    expect(glued.nodes.get('lb(end)')!.end).toBe(false);
  });

  test('dangling targets are listed in node and choice order', () => {
    const m = parseBranchFence(
      'start = a\n:::node a\n- Go -> nowhere\n- Back -> a\n- Far -> gone\n:::node b (end)',
    ) as BranchModel;
    expect(findDanglingTargets(m)).toEqual(['a → nowhere', 'a → gone']);
  });
});

describe('branch walk', () => {
  test('walks to the end with a trail, then starts over', () => {
    const div = document.createElement('div');
    div.innerHTML = '<pre><code class="language-branch"></code></pre>';
    div.querySelector('code')!.textContent = example;
    hydrateBranchBlocks(div);
    hydrateBranchBlocks(div);
    const node = () => div.querySelector('.qn-branch-node')!;
    const choices = () => [...node().querySelectorAll<HTMLButtonElement>('.qn-branch-choice')];
    expect(node().querySelector('.qn-branch-trail')).toBeNull();
    expect([...node().querySelectorAll('p')].map((p) => p.textContent)).toEqual(['A ticket arrives.', 'It is urgent.']);
    expect(choices().map((c) => c.textContent)).toEqual(['Restart it', 'Check the balancer']);
    choices()[0].click();
    choices()[0].click();
    expect(node().querySelector('.qn-branch-trail')!.textContent).toBe('ticket › restarted › lb');
    expect(node().querySelector('.qn-branch-end')!.textContent).toBe('— end —');
    expect(choices().map((c) => c.textContent)).toEqual(['↻ start over']);
    choices()[0].click();
    expect(node().querySelector('.qn-branch-trail')).toBeNull();
  });

  test('a choice to a missing node is disabled with its warning and logged', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const div = document.createElement('div');
    div.innerHTML = '<pre><code class="language-branch"></code></pre>';
    div.querySelector('code')!.textContent = 'start = a\n:::node a\n- Go -> nowhere\n:::node b';
    hydrateBranchBlocks(div);
    const button = div.querySelector<HTMLButtonElement>('.qn-branch-choice')!;
    expect([button.textContent, button.disabled]).toEqual(["Go — ⚠ undefined node 'nowhere'", true]);
    expect(warn).toHaveBeenCalledWith('[kova-md] branch has dangling targets:', 'a → nowhere');
    warn.mockRestore();
  });
});
