import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { markOwnPage } from '../../core/host/ownFrames';
import { provideSeams } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { installFakeCloudShell, type FakeReply } from '../../test/fakeCloudShell';
import { installGalaxySwitchListener, installOpenListener } from './starmaps';

const MAP = '/home/u/.orrery/starmap.html';
const oneStar = { nodes: [{ id: 'd1', kind: 'doc', title: 'One', slug: 'one' }], edges: [] };

beforeEach(() => {
  applyCloudConfig({ baseUrl: 'http://127.0.0.1:9', authUrl: 'http://127.0.0.1:9', anonKey: '', signingKey: '' });
  provideSeams({ cloudMyProfile: async () => ({ id: 'u1', handle: 'ada' }) });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

// A web tab's frame as the tab draws it; the test DOM loads no page, so its window is a stand-in.
function tabFrame(path: string): Window {
  const frame = document.createElement('iframe');
  frame.className = 'kova-web-tab';
  document.body.append(frame);
  Object.defineProperty(frame, 'src', { value: `asset://localhost/${encodeURIComponent(path)}?rev=1` });
  const view = { frameOf: path } as unknown as Window;
  Object.defineProperty(frame, 'contentWindow', { value: view });
  return view;
}

const switchTo = (to: string, source: Window | null) =>
  window.dispatchEvent(
    new MessageEvent('message', { data: { type: 'kova-galaxy-switch', to }, source, origin: 'null' }),
  );

describe('the published side of the galaxy switch', () => {
  it.each<[string, FakeReply, string]>([
    ['the published galaxy', { status: 200, body: JSON.stringify(oneStar) }, 'My Galaxy · Published'],
    ['the dark galaxy', { status: 200, body: JSON.stringify({ nodes: [], edges: [] }) }, 'Your shared galaxy is dark'],
    ["the can't-reach page", { status: 503 }, "Can't reach Kova Cloud"],
  ])('writes %s with the switch back to the local map', async (_case, reply, text) => {
    const shell = installFakeCloudShell(() => reply);
    markOwnPage(MAP, 'starmap');
    useAppStore.getState().addWebTab('✦ My Galaxy', MAP);
    installGalaxySwitchListener();
    switchTo('published', tabFrame(MAP));
    await vi.waitFor(() => expect(shell.files.get(MAP)).toBeDefined());
    const page = shell.files.get(MAP)!;
    expect(page).toContain(text);
    expect(page).toMatch(/<body><div id="galaxy-switch"/);
    expect(page).toContain(`to:"local"`);
  });

  // A page in another tab (or the main window) posting the switch must not have the published
  // galaxy written over the file the active web tab shows.
  it('is not heard from any frame but the star map’s own', () => {
    const shell = installFakeCloudShell(() => ({ status: 200, body: JSON.stringify(oneStar) }));
    // The published side asks for the profile before anything else, at once.
    const profile = vi.fn(async () => ({ id: 'u1', handle: 'ada' }));
    provideSeams({ cloudMyProfile: profile });
    const page = '/home/u/Downloads/report.html';
    useAppStore.getState().addWebTab('report', page);
    installGalaxySwitchListener();
    switchTo('published', tabFrame(page));
    switchTo('published', window);
    switchTo('published', null);
    expect(profile).not.toHaveBeenCalled();
    expect(shell.files.has(page)).toBe(false);
  });
});

describe('the cloud maps’ open messages', () => {
  it.each([
    ['a cloud map’s own frame', '/home/u/.orrery/discover/universe.html', true],
    ['another web tab’s page', '/home/u/Downloads/page.html', false],
  ])('from %s open the author', (_name, page, opens) => {
    markOwnPage('/home/u/.orrery/discover/universe.html', 'discover');
    installOpenListener();
    const authors = () => useAppStore.getState().tabs.filter((t) => t.kind === 'author').length;
    const before = authors();
    window.dispatchEvent(
      new MessageEvent('message', {
        data: { type: 'kova-discover-node-open', node: { id: 'a', path: 'kova-author://mallory' } },
        source: tabFrame(page),
        origin: 'null',
      }),
    );
    expect(authors() - before).toBe(opens ? 1 : 0);
  });
});
