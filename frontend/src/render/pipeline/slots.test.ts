import { expect, test } from 'vitest';
import { loadPipelineSteps } from './loadedSteps';
import { fillBlockSlotsOnLoad } from './slots';

test('block slots filled on load are loaded once, before the next rendering, even when set late', async () => {
  await loadPipelineSteps();
  let loads = 0;
  let filled = false;
  fillBlockSlotsOnLoad(async () => {
    loads++;
    await new Promise((resolve) => setTimeout(resolve, 10));
    filled = true;
  });
  await loadPipelineSteps();
  expect(filled).toBe(true);
  await loadPipelineSteps();
  expect(loads).toBe(1);
});
