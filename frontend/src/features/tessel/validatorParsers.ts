// The content blocks' readers in the shapes the document validator asks for;
// loaded with the first validation, not with the main script.

import type { ValidatorParsers } from '../validator';
import { findDanglingTargets, parseBranchFence } from './branch/branchFence';
import { parseGraphFence } from './graph/graphFence';
import { parseMediaFence } from './media/mediaFence';
import { parseQuizFence } from './quiz/quizFence';
import { tableForValidator } from './table/tableFence';

export const tesselValidatorParsers: Partial<ValidatorParsers> = {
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
};
