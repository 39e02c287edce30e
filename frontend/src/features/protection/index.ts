// Password-protected documents: encryption for reading and locks for editing, through the protection seams and the unlock and password prompts.

export function installProtection(): void {}
