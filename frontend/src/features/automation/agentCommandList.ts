// The seven automation commands as the registry lists them; their bodies load on first use.

import type { Command, Disposable } from '../../core/registries/registries';

export const AGENT_ONLY = 'agent-only: pass {x, y} via the IPC socket';

const command = (id: string, title: string, access: Command['access'], params: string): Command => ({
  id,
  title,
  access,
  params,
  run: async (args: unknown) => (await import('./agentCommands')).agentBodies[id](args),
});

export const agentCommands: Command[] = [
  command('kova.agent.hittest', 'Agent: Hit-Test at Point', 'read', '{x, y, capturePx?}'),
  command(
    'kova.agent.hit',
    'Agent: Click at Point (no cursor)',
    'write-meta',
    '{x, y, capturePx?, button? (0|1|2), double?}',
  ),
  command('kova.agent.elements', 'Agent: List Interactive Elements', 'read', '{filter?, limit?}'),
  command('kova.agent.type', 'Agent: Type into Focused Element', 'write-meta', '{text}'),
  command(
    'kova.agent.key',
    'Agent: Press Key',
    'write-meta',
    '{key, ctrl?, shift?, alt?, meta?}  e.g. {key:"Escape"} {key:"n", ctrl:true, shift:true}',
  ),
  command('kova.agent.hover', 'Agent: Hover at Point (no cursor)', 'read', '{x, y, capturePx?}'),
  command(
    'kova.agent.wheel',
    'Agent: Wheel at Point (no cursor)',
    'write-meta',
    '{x, y, deltaY?, ctrl?, capturePx?}  deltaY defaults -120 (one notch in)',
  ),
];

export function registerAgentCommands(registry: { register(command: Command): Disposable }): void {
  for (const c of agentCommands) registry.register(c);
}
