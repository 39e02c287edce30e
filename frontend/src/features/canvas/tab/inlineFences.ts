// Which canvas fence of its document an inline canvas tab came from, so that
// its edits go back into that fence and not into the document's first one.

const fenceOfTab = new Map<string, number>();

export function rememberInlineFence(tabId: string, index: number): void {
  fenceOfTab.set(tabId, index);
}

export const inlineFenceIndex = (tabId: string): number => fenceOfTab.get(tabId) ?? 0;
