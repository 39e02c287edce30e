// The views of the content blocks, one chunk loaded on first use with their styles.

import './contentBlocks.css';
import './graph/graph.css';

export { hydrateBranchBlocks } from './branch/branchBlock';
export { hydrateGraphBlocks } from './graph/graphView';
export { hydrateMediaBlocks } from './media/mediaBlock';
export { hydrateQuizBlocks } from './quiz/quizBlock';
export { hydrateTableBlocks } from './table/tableBlock';
