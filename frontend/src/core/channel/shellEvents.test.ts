import { afterEach, describe, expect, test, vi } from 'vitest';

const done = vi.hoisted(() => [] as string[]);
const later = (what: string, ms: number) => new Promise<void>((r) => setTimeout(() => (done.push(what), r()), ms));
vi.mock('../seams', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  completeCloudSignIn: (url: string) => later(`sign-in ${url}`, 20).then(() => true),
  openCloudDoc: (url: string) => later(`cloud ${url}`, 1),
}));
vi.mock('../documents/documents', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  openFile: (url: string) => later(`file ${url}`, 5),
}));

import { deepLinkForLog, openDeepLinks } from './shellEvents';

describe('deep links', () => {
  afterEach(() => void done.splice(0));

  test('every link of a list is handled, in order, each after the one before', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openDeepLinks([
      'kova://auth/callback?code=secret-code',
      'file:///home/u/a.md',
      'kova://open/p/tides',
      'kova://unknown',
    ]);
    expect(done).toEqual([
      'sign-in kova://auth/callback?code=secret-code',
      'file file:///home/u/a.md',
      'cloud kova://open/p/tides',
    ]);
    const lines = logged.mock.calls.map((c) => c.join(' '));
    expect(lines[0]).toBe('[cloud] deep link received: kova://auth/callback');
    expect(lines).toHaveLength(4);
    expect(lines.join('\n')).not.toContain('secret-code');
    logged.mockRestore();
  });

  test('the log keeps at most 60 characters and never the query or fragment', () => {
    expect(deepLinkForLog(`kova://open/${'x'.repeat(80)}`)).toHaveLength(60);
    expect(deepLinkForLog('kova://auth/callback#access_token=t')).toBe('kova://auth/callback');
  });
});
