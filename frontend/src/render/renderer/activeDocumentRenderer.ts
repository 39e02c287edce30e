import type { Heading } from '../types';
import { RenderError, renderDocument, renderKey, type RenderInputs, type RenderOutput } from './renderPlan';
import { RenderSuperseded } from '../pipeline/chunkedRender';

/** The parts of a tab the renderer reads and writes. */
export interface RenderedTabFields {
  renderedHTML: string;
  renderedFor?: string;
  renderedKey?: string;
  headings: Heading[];
  documentTheme: string | null;
  documentLayout: string | null;
}

export interface RenderTarget {
  /** The active tab when the request is made, if any. */
  activeTab(): RenderedTabFields | undefined;
  updateActiveTab(partial: Partial<RenderedTabFields>): void;
}

/** Keeps the active tab's rendering current; of overlapping requests the latest wins. */
export class ActiveDocumentRenderer {
  private sequence = 0;

  constructor(
    private readonly target: RenderTarget,
    private readonly render = renderDocument,
  ) {}

  request(inputs: RenderInputs): Promise<void> {
    // Every request supersedes the ones before it, also one that needs no run:
    // a slower run for the tab that was active must not land in this one.
    const mine = ++this.sequence;
    const key = renderKey(inputs);
    const tab = this.target.activeTab();
    if (tab && tab.renderedHTML !== '' && tab.renderedFor === inputs.text && tab.renderedKey === key)
      return Promise.resolve();
    if (inputs.codeLang === null && inputs.text === '') {
      if (tab) {
        this.target.updateActiveTab({
          renderedHTML: '',
          renderedFor: '',
          renderedKey: key,
          headings: [],
          documentTheme: null,
          documentLayout: null,
        });
      }
      return Promise.resolve();
    }
    const current = () => mine === this.sequence;
    // The first screen shows before the rest is rendered; only the finished rendering says
    // what it was made from, so a request for the same text still waits for it. A tab that
    // shows a rendering keeps it until the new one is whole: a first screen would cut it short.
    const firstScreen =
      tab && tab.renderedHTML !== ''
        ? undefined
        : (partial: RenderOutput) => {
            if (current()) this.target.updateActiveTab(partial);
          };
    return this.render(inputs, { firstScreen, cancelled: () => !current() }).then(
      (out) => {
        if (!current()) return;
        this.target.updateActiveTab({ ...out, renderedFor: inputs.text, renderedKey: key });
      },
      (error: unknown) => {
        if (error instanceof RenderSuperseded) return;
        if (error instanceof RenderError) console.error(error.label, error.reason);
        else console.error('Failed to process markdown', error);
      },
    );
  }
}
