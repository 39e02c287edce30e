// Password-protected documents: encryption for reading and locks for editing, through the protection seams and the unlock and password prompts.

import { provideSeams, provideSeamViews } from '../../core/seams';
import { buildReadProtectedText } from './protectedText';
import { registerProtectionCommands } from './protectionCommands';
import { PasswordDialog } from './PasswordDialog';
import { UnlockPanel } from './UnlockPanel';

export function installProtection(): void {
  provideSeams({ buildReadProtectedText });
  provideSeamViews({ UnlockPrompt: UnlockPanel, PasswordPrompt: PasswordDialog });
  registerProtectionCommands();
}
