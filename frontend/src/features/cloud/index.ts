// The cloud account's reading side: signed public reads, cloud documents, discovery and the cloud tabs.

export function installCloud(): void {}
