// Help: its commands come in a module of their own, loaded at start-up.

import { lazyCommandModules } from '../../core/seams';

export function installHelp(): void {
  lazyCommandModules.push(() => import('./helpCommands'));
}
