import { afterEach, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';

const requested: string[] = [];
vi.mock('../../core/channel/httpClient', () => ({
  httpRequest: async (url: string) => {
    requested.push(url);
    return { status: 200, statusText: 'OK', text: JSON.stringify({ plugins: [] }) };
  },
}));

const initial = useAppStore.getState();
afterEach(() => useAppStore.setState(initial, true));

it('fetches the community index from the address the settings hold', async () => {
  const { communityIndex } = await import('./pluginSystem');
  await communityIndex();
  useAppStore.getState().setCommunityIndexUrl('https://plugins.example.org/index.json');
  await communityIndex();
  expect(requested).toEqual([initial.communityIndexUrl, 'https://plugins.example.org/index.json']);
});
