// A test file that renders synchronously (static rendering, the sanitizer, nested blocks) imports
// this module first: its tests then start with the pipeline's libraries loaded, as the page has
// them before its first edit or scene. Files that do not render never pay for loading them.
import { beforeAll } from 'vitest';
import { loadPipelineSteps } from '../render/pipeline/loadedSteps';

beforeAll(() => loadPipelineSteps());
