// Installs the reader's content blocks (tables, media, quizzes, branches, graphs)
// as view hydrators and lends their readers to the document validator. The
// views load with the first document that has such a block, the readers with
// the first validation.

import { lazyBlockHydrator, registerBlockHydrator, type HydratorSlot } from '../../render/view/hydrators';
import { provideValidatorParserLoader } from '../validator/blockParsers';
import './graph/graphHidden.css';

type Hydrate = (body: HTMLElement) => void;

function lazyHydrator(slot: HydratorSlot, selector: string, load: () => Promise<Hydrate>): void {
  registerBlockHydrator(slot, lazyBlockHydrator(load), selector);
}

export function installContentBlocks(): void {
  lazyHydrator('table', 'code.language-table:not([data-qn-table-claimed])', async () => {
    return (await import('./contentViews')).hydrateTableBlocks;
  });
  lazyHydrator('media', 'code.language-media:not([data-qn-media-claimed])', async () => {
    return (await import('./contentViews')).hydrateMediaBlocks;
  });
  lazyHydrator('quiz', 'code.language-quiz:not([data-qn-quiz-claimed])', async () => {
    return (await import('./contentViews')).hydrateQuizBlocks;
  });
  lazyHydrator('branch', 'code.language-branch:not([data-qn-branch-claimed])', async () => {
    return (await import('./contentViews')).hydrateBranchBlocks;
  });
  lazyHydrator('graph', 'pre > code.language-graph', async () => (await import('./contentViews')).hydrateGraphBlocks);
  // The readers weigh tens of kilobytes; they load with the first validation.
  provideValidatorParserLoader(async () => (await import('./validatorParsers')).tesselValidatorParsers);
}
