import { useAppStore } from '../core/store/appStore';
import { isCloudDocPath } from '../core/frontmatter/frontMatter';
import { compileChartFences } from './pipeline/slots';
import { runDocPipeline } from './pipeline/runDocPipeline';
import { processorFor } from './renderer/renderPlan';
import { blockRemoteEmbeds } from './view/blockRemoteEmbeds';
import { confineDocument } from './view/confineStyles';
import { runHydrators } from './view/hydrators';

function compiledOrAsIs(text: string): string {
  try {
    return compileChartFences(text);
  } catch {
    return text;
  }
}

/** HTML of a Markdown text for the read-only pane: raw HTML only while the active tab is a local document. */
export async function renderMarkdownStatic(text: string): Promise<string> {
  const s = useAppStore.getState();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  const { html } = await runDocPipeline(
    processorFor(isCloudDocPath(tab?.path)),
    compiledOrAsIs(text),
    !s.strictLineBreaks,
  );
  return html;
}

/** Keeps the styles inside, blocks remote content and runs the block hydrators over static HTML; failures are swallowed. */
export function hydrateStatic(element: HTMLElement): void {
  try {
    blockRemoteEmbeds(element);
    confineDocument(element);
    const theme = useAppStore.getState().theme === 'dark' ? 'dark' : 'light';
    runHydrators(element, { theme, editMode: false, cancelled: () => !element.isConnected });
  } catch {
    // a static pane shows its text even when a block cannot come alive
  }
}
