import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { provideSeams } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { installFakeCloudShell, type FakeReply } from '../../test/fakeCloudShell';
import { installGalaxySwitchListener } from './starmaps';

const MAP = '/home/u/.orrery/starmap.html';
const oneStar = { nodes: [{ id: 'd1', kind: 'doc', title: 'One', slug: 'one' }], edges: [] };

beforeEach(() => {
  applyCloudConfig({ baseUrl: 'http://127.0.0.1:9', authUrl: 'http://127.0.0.1:9', anonKey: '', signingKey: '' });
  provideSeams({ cloudMyProfile: async () => ({ id: 'u1', handle: 'ada' }) });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('the published side of the galaxy switch', () => {
  it.each<[string, FakeReply, string]>([
    ['the published galaxy', { status: 200, body: JSON.stringify(oneStar) }, 'My Galaxy · Published'],
    ['the dark galaxy', { status: 200, body: JSON.stringify({ nodes: [], edges: [] }) }, 'Your shared galaxy is dark'],
    ["the can't-reach page", { status: 503 }, "Can't reach Kova Cloud"],
  ])('writes %s with the switch back to the local map', async (_case, reply, text) => {
    const shell = installFakeCloudShell(() => reply);
    useAppStore.getState().addWebTab('✦ My Galaxy', MAP);
    installGalaxySwitchListener();
    window.dispatchEvent(new MessageEvent('message', { data: { type: 'kova-galaxy-switch', to: 'published' } }));
    await vi.waitFor(() => expect(shell.files.get(MAP)).toBeDefined());
    const page = shell.files.get(MAP)!;
    expect(page).toContain(text);
    expect(page).toMatch(/<body><div id="galaxy-switch"/);
    expect(page).toContain(`to:"local"`);
  });
});
