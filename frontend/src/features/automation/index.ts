// The automation channel: an outside driver runs registry commands by line and works the
// page through synthesised input; the page's errors reach the back end's log.

import { provideSeams } from '../../core/seams';
import type { Command, Disposable } from '../../core/registries/registries';
import { installAgentChannel } from './agentChannel';
import { registerAgentCommands } from './agentCommandList';

export function installAutomation(): void {
  provideSeams({
    installAgentChannel,
    registerAgentCommands: (registry) => registerAgentCommands(registry as { register(command: Command): Disposable }),
  });
}
