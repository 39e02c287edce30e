// Synchronisation of documents and of the library file with the cloud account.

export function installSync(): void {}
