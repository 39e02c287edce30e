// Installs the reader's content blocks (tables, media, quizzes, branches, graphs) as
// view hydrators and lends their readers to the document validator.

import { registerBlockHydrator } from '../../render/view/hydrators';
import { provideValidatorParsers } from '../validator';
import { parseGraphFence } from './graph/graphFence';
import { hydrateGraphBlocks } from './graph/graphView';
import './graph/graph.css';
import { findDanglingTargets, hydrateBranchBlocks, parseBranchFence } from './branch/branchBlock';
import './contentBlocks.css';
import { hydrateMediaBlocks, parseMediaFence } from './media/mediaBlock';
import { hydrateQuizBlocks } from './quiz/quizBlock';
import { parseQuizFence } from './quiz/quizFence';
import { hydrateTableBlocks, tableForValidator } from './table/tableBlock';

export function installContentBlocks(): void {
  registerBlockHydrator('table', (body) => hydrateTableBlocks(body));
  registerBlockHydrator('media', (body) => hydrateMediaBlocks(body));
  registerBlockHydrator('quiz', (body) => hydrateQuizBlocks(body));
  registerBlockHydrator('branch', (body) => hydrateBranchBlocks(body));
  registerBlockHydrator('graph', (body) => hydrateGraphBlocks(body));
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
