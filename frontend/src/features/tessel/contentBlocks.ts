// Installs the reader's content blocks (tables, media, quizzes, branches, graphs)
// as view hydrators and lends their readers to the document validator. The
// views load with the first document that has such a block.

import { registerBlockHydrator, type HydratorSlot } from '../../render/view/hydrators';
import { provideValidatorParsers } from '../validator';
import { findDanglingTargets, parseBranchFence } from './branch/branchFence';
import { parseGraphFence } from './graph/graphFence';
import './graph/graphHidden.css';
import { parseMediaFence } from './media/mediaFence';
import { parseQuizFence } from './quiz/quizFence';
import { tableForValidator } from './table/tableFence';

type Hydrate = (body: HTMLElement) => void;

function lazyHydrator(slot: HydratorSlot, selector: string, load: () => Promise<Hydrate>): void {
  registerBlockHydrator(slot, (body) => {
    if (!body.querySelector(selector)) return;
    return load().then(
      (hydrate) => hydrate(body),
      (error: unknown) => console.error(`[kova-md] ${slot} block failed to load:`, error),
    );
  });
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
  provideValidatorParsers({
    table: tableForValidator,
    media: (body) => {
      const result = parseMediaFence(body);
      if (result.ok) return { player: true };
      return 'error' in result ? { error: result.error } : { notice: result.placeholder };
    },
    quiz: (body) => {
      const model = parseQuizFence(body);
      return 'error' in model ? model : { ok: true };
    },
    branch: (body, info) => {
      const model = parseBranchFence(body, info);
      return 'error' in model ? model : { dangling: findDanglingTargets(model) };
    },
    graph: (body) => {
      const { spec, errors } = parseGraphFence(body);
      return { errors, parsed: spec !== undefined };
    },
  });
}
