// Every test file starts with the pipeline's libraries loaded, as the page has them
// before its first edit or scene: the steps that run synchronously read them.
import { beforeAll } from 'vitest';
import { loadPipelineSteps } from '../render/pipeline/loadedSteps';

beforeAll(() => loadPipelineSteps());
