import { describe, expect, it, vi } from 'vitest';
import { loadCloudPicks } from './homeDiscover';

const pick = (slug: string) => ({ slug, title: slug, handle: 'h' });

describe('cloud picks', () => {
  it.each([
    ['featured picks are used as they come', [{ docs: [pick('a')] }], ['a'], 1],
    ['an empty featured list is followed by the plain list', [{ docs: [] }, { docs: [pick('b')] }], ['b'], 2],
    [
      'a failing featured request is followed by exactly one plain request',
      [new Error('x'), { docs: [pick('c')] }],
      ['c'],
      2,
    ],
    ['a failing plain request gives nothing', [new Error('x'), new Error('y')], [], 2],
  ])('%s', async (_name, replies, slugs, requests) => {
    const queue = [...replies];
    const get = vi.fn(async (_url: string) => {
      const reply = queue.shift();
      if (reply instanceof Error) throw reply;
      return reply;
    });
    expect((await loadCloudPicks(get)).map((p) => p.slug)).toEqual(slugs);
    expect(get).toHaveBeenCalledTimes(requests);
    expect(get.mock.calls[0][0]).toMatch(/\/api\/discover\?featured=1&limit=4$/);
    if (requests > 1) expect(get.mock.calls[1][0]).toMatch(/\/api\/discover\?limit=4$/);
  });

  it('keeps at most four picks', async () => {
    const picks = await loadCloudPicks(async () => ({ docs: ['1', '2', '3', '4', '5'].map(pick) }));
    expect(picks).toHaveLength(4);
  });
});
