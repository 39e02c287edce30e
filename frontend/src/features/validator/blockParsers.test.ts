// Readers provided as loaders: loaded once before validating, a failed load tried again.

import { describe, expect, test } from 'vitest';
import { loadValidatorParsers, provideValidatorParserLoader, validatorParsers } from './blockParsers';

describe('reader loaders', () => {
  test('callers waiting together all see the loaded readers; a failed load is tried again', async () => {
    let calls = 0;
    const quiz = () => ({ ok: true as const });
    provideValidatorParserLoader(async () => {
      calls += 1;
      if (calls === 1) throw new Error('chunk failed');
      return { quiz };
    });
    await expect(loadValidatorParsers()).rejects.toThrow('chunk failed');
    expect(validatorParsers().quiz).toBeUndefined();
    const waits = [loadValidatorParsers(), loadValidatorParsers()];
    await Promise.all(waits);
    expect(validatorParsers().quiz).toBe(quiz);
    await loadValidatorParsers();
    expect(calls).toBe(2);
  });
});
