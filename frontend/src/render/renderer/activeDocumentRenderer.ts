import type { Heading } from '../types';
import { RenderError, renderDocument, renderKey, type RenderInputs } from './renderPlan';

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
    return this.render(inputs).then(
      (out) => {
        if (mine !== this.sequence) return;
        this.target.updateActiveTab({ ...out, renderedFor: inputs.text, renderedKey: key });
      },
      (error: unknown) => {
        if (error instanceof RenderError) console.error(error.label, error.reason);
        else console.error('Failed to process markdown', error);
      },
    );
  }
}
