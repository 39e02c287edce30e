import { afterEach, describe, expect, it, vi } from 'vitest';
import { AGENT_ONLY, agentCommands } from './agentCommandList';
import { toCssPoint, typeIntoFocused } from './agentCommands';

const run = (id: string, args?: unknown) =>
  agentCommands.find((c) => c.id === `kova.agent.${id}`)!.run(args) as Promise<unknown>;

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe('the automation commands', () => {
  it('are registered in their order with their params texts', () => {
    expect(agentCommands.map((c) => c.id.slice(11))).toEqual([
      'hittest',
      'hit',
      'elements',
      'type',
      'key',
      'hover',
      'wheel',
    ]);
    expect(agentCommands[4].params).toBe(
      '{key, ctrl?, shift?, alt?, meta?}  e.g. {key:"Escape"} {key:"n", ctrl:true, shift:true}',
    );
  });

  it.each([
    ['hit', { x: '1', y: 2 }],
    ['type', {}],
    ['key', undefined],
    ['wheel', { x: 1 }],
  ])('%s with bad arguments answers the agent-only text', async (id, args) => {
    expect(await run(id, args)).toBe(AGENT_ONLY);
  });

  it('sends Escape to the focused element and names its code', async () => {
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    const keys: string[] = [];
    input.addEventListener('keydown', (e) => keys.push(`${e.key}/${e.code}`));
    input.addEventListener('keyup', (e) => keys.push(`up ${e.key}`));
    expect(await run('key', { key: 'Escape' })).toMatchObject({ key: 'Escape', target: { tag: 'input' } });
    await run('key', { key: 'a' });
    expect(keys).toEqual(['Escape/Escape', 'up Escape', 'a/KeyA', 'up a']);
  });

  it('clicks with button 0 and with button 1 gives no click', async () => {
    const button = document.createElement('button');
    button.textContent = 'Go';
    document.body.append(button);
    vi.spyOn(document, 'elementFromPoint').mockReturnValue(button);
    const events: string[] = [];
    for (const t of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'])
      button.addEventListener(t, () => events.push(t));
    const reply = (await run('hit', { x: 5, y: 5 })) as Record<string, unknown>;
    expect(reply.clickedOn).toMatchObject({ tag: 'button', text: 'Go' });
    expect(events).toEqual(['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click']);
    events.length = 0;
    expect(await run('hit', { x: 5, y: 5, button: 1 })).not.toHaveProperty('clickedOn');
    expect(events).not.toContain('click');
  });

  it('types into an input through its value setter, at the caret', () => {
    const input = document.createElement('input');
    input.value = 'hello';
    document.body.append(input);
    input.focus();
    input.setSelectionRange(2, 4);
    const seen = vi.fn();
    input.addEventListener('input', seen);
    expect(typeIntoFocused('XY')).toMatchObject({ via: 'value-setter' });
    expect(input.value).toBe('heXYo');
    expect(seen).toHaveBeenCalledTimes(1);
    input.blur();
    expect(typeIntoFocused('z')).toEqual({ error: 'no focused element — hit() an input first' });
  });

  it('converts screenshot pixels by the pixel ratio', () => {
    vi.stubGlobal('devicePixelRatio', 2);
    expect(toCssPoint({ x: 200, y: 100, capturePx: true })).toEqual({ x: 100, y: 50 });
    expect(toCssPoint({ x: 200, y: 100 })).toEqual({ x: 200, y: 100 });
    vi.unstubAllGlobals();
  });

  it('wheels by -120 by default and reports a cancelled event as consumed', async () => {
    const box = document.createElement('div');
    document.body.append(box);
    vi.spyOn(document, 'elementFromPoint').mockReturnValue(box);
    box.addEventListener('wheel', (e) => e.preventDefault());
    expect(await run('wheel', { x: 1, y: 1 })).toMatchObject({ deltaY: -120, consumed: true });
  });

  it('lists elements: limit 0 gives none but the full count', async () => {
    const reply = (await run('elements', { limit: 0 })) as { count: number; elements: unknown[] };
    expect(reply.elements).toEqual([]);
    expect(typeof reply.count).toBe('number');
  });
});
