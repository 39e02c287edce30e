import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { installFakeCloudShell } from '../../test/fakeCloudShell';
import { resetPublicReads } from './publicReads';
import { dailyRotation, fetchUniverse, fmt, peekUniverse, resetUniverse } from './universe';

const DAY = 86_400_000;

beforeEach(() => {
  applyCloudConfig({
    baseUrl: 'http://127.0.0.1:9',
    authUrl: 'http://127.0.0.1:9',
    anonKey: '',
    signingKey: 'b'.repeat(64),
  });
  resetUniverse();
  resetPublicReads();
});

describe('the universe', () => {
  it('is fetched signed, once for callers at the same moment, and kept ten minutes', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    let n = 0;
    const shell = installFakeCloudShell(() => ({ status: 200, body: JSON.stringify({ n: ++n }) }));
    const [a, b] = await Promise.all([fetchUniverse(), fetchUniverse()]);
    expect(a).toBe(b);
    expect(shell.requests).toHaveLength(1);
    expect(shell.requests[0].headers['X-Kova-Sig']).toMatch(/^v1\./);
    vi.setSystemTime(1_000_000 + 9 * 60_000);
    expect(await fetchUniverse()).toEqual({ n: 1 });
    vi.setSystemTime(1_000_000 + 11 * 60_000);
    expect(await fetchUniverse()).toEqual({ n: 2 });
    expect(await fetchUniverse({ force: true })).toEqual({ n: 3 });
    shell.route = () => ({ status: 502 });
    await expect(fetchUniverse({ force: true })).rejects.toThrow('502');
    expect(peekUniverse()).toEqual({ n: 3 });
    vi.useRealTimers();
  });

  it('rotates the picks by day and offset', () => {
    const ten = [...Array(10).keys()];
    expect(dailyRotation(ten, 4, 0, 20000 * DAY)).toEqual([0, 1, 2, 3]);
    expect(dailyRotation(ten, 4, 1, 20000 * DAY)).toEqual([4, 5, 6, 7]);
    expect(dailyRotation([1, 2, 3], 4, 0, 20000 * DAY)).toHaveLength(3);
    expect(dailyRotation([], 4)).toEqual([]);
  });

  it('groups numbers the English way', () => {
    expect(fmt(1234567)).toBe('1,234,567');
  });
});
