// Passwords of unlocked protected documents, needed to encrypt again on save.
// Kept here, not in the application store, so that nothing that reads or
// publishes the store ever sees them.

const passwords = new Map<string, string>();

export function setProtectPassword(tabId: string, password: string | null): void {
  if (password === null) passwords.delete(tabId);
  else passwords.set(tabId, password);
}

export function protectPasswordFor(tabId: string): string | null {
  return passwords.get(tabId) ?? null;
}

/** Forgets the passwords of tabs that are no longer open. */
export function forgetClosedTabs(openTabIds: Iterable<string>): void {
  const open = new Set(openTabIds);
  for (const id of [...passwords.keys()]) if (!open.has(id)) passwords.delete(id);
}
