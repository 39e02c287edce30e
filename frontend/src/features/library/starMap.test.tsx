import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetOwnPages, markOwnPage } from '../../core/host/ownFrames';
import { useAppStore } from '../../core/store/appStore';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import {
  acceptedGalaxySwitch,
  createStarMapListener,
  galaxySwitchHtml,
  open3dCommand,
  STAR_MAP_RELEASE_DELAYS_MS,
} from './starMap';
import { testContext } from './testContext';

let frames: HTMLIFrameElement[] = [];

// The test DOM loads no frame pages, so each frame gets a window object of its own.
function webFrame(path: string, own = false): HTMLIFrameElement {
  if (own) markOwnPage(path, 'starmap');
  const frame = document.createElement('iframe');
  frame.className = 'kova-web-tab';
  document.body.append(frame);
  // Given after the frame is in the document, so that nothing tries to load it.
  // As the web tab writes it, with the reload counter in the query.
  Object.defineProperty(frame, 'src', { value: `asset://localhost/${encodeURIComponent(path)}?rev=3` });
  Object.defineProperty(frame, 'contentWindow', { value: { frameOf: path } });
  frames.push(frame);
  return frame;
}

function activeWebTab(path: string): void {
  const id = useAppStore.getState().addWebTab('✦ My Galaxy', path);
  useAppStore.getState().setActiveTab(id);
}

const message = (data: unknown, source: unknown, origin = 'null') => {
  const event = new MessageEvent('message', { data, origin });
  Object.defineProperty(event, 'source', { value: source });
  return event;
};

afterEach(() => {
  forgetOwnPages();
  for (const frame of frames) frame.remove();
  frames = [];
  vi.restoreAllMocks();
});

describe('the galaxy switch', () => {
  it('draws a switch that posts the other galaxy', () => {
    expect(galaxySwitchHtml('local')).toContain('aria-checked="false"');
    expect(galaxySwitchHtml('local')).toContain('to:"published"');
    expect(galaxySwitchHtml('published')).toContain('aria-checked="true"');
    expect(galaxySwitchHtml('published')).toContain('🌐 My Published — switch to ✦ My Galaxy');
  });

  it('is heard only from the active star-map tab’s own frame', () => {
    const page = '/home/u/.orrery/kova-md-zeph/starmap.html';
    const star = webFrame(page, true);
    const other = webFrame('/home/u/notes/report.html');
    activeWebTab(page);
    const data = { type: 'kova-galaxy-switch', to: 'published' };
    expect(acceptedGalaxySwitch(message(data, star.contentWindow))).toBe('published');
    // Another frame, the main window, or no source at all: ignored.
    expect(acceptedGalaxySwitch(message(data, other.contentWindow))).toBeNull();
    expect(acceptedGalaxySwitch(message(data, window))).toBeNull();
    expect(acceptedGalaxySwitch(message(data, null))).toBeNull();
    expect(
      acceptedGalaxySwitch(message({ type: 'kova-galaxy-switch', to: 'elsewhere' }, star.contentWindow)),
    ).toBeNull();
    // Any other HTML file in the active tab is not a star map, whatever frame speaks.
    activeWebTab('/home/u/notes/report.html');
    expect(acceptedGalaxySwitch(message(data, other.contentWindow))).toBeNull();
    // A page of that name the front end did not write, in the active tab, is not one either.
    const planted = webFrame('/tmp/x/starmap.html');
    activeWebTab('/tmp/x/starmap.html');
    expect(acceptedGalaxySwitch(message(data, planted.contentWindow))).toBeNull();
  });
});

describe('star-map messages', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));

  it('opens a document star and its menu at the star, offset by the frame', () => {
    const ctx = testContext();
    const frame = webFrame('/p/starmap.html', true);
    vi.spyOn(frame, 'getBoundingClientRect').mockReturnValue({ left: 100, top: 40 } as DOMRect);
    const listen = createStarMapListener(ctx.context);
    const node = { id: 'n1', label: 'A', kind: 'document', path: '/n/a.md' };
    listen(message({ type: 'orrery-node-open', node }, frame.contentWindow));
    expect(ctx.workspace.openFile).toHaveBeenCalledWith('/n/a.md');
    listen(message({ type: 'orrery-node-menu', x: 5, y: 7, node }, frame.contentWindow));
    expect(ctx.menusOpen).toHaveBeenCalledWith(
      expect.objectContaining({ clientX: 105, clientY: 47 }),
      'zeph-star-node',
      {
        path: '/n/a.md',
        kind: 'document',
        label: 'A',
      },
    );
  });

  // From a page in a web tab, posted messages opened outside files and the star menu (with Delete).
  it.each([
    ['another web tab’s page', '/home/u/Downloads/page.html', 'asset://localhost'],
    ['the star map’s frame with a foreign origin', '/p/starmap.html', 'https://attacker.example'],
    ['the star map’s frame with the shared local origin', '/p/starmap.html', 'asset://localhost'],
  ])('ignores document stars from %s', (_name, page, origin) => {
    const ctx = testContext();
    markOwnPage('/p/starmap.html', 'starmap');
    const frame = webFrame(page);
    const listen = createStarMapListener(ctx.context);
    const node = { id: 'n1', label: 'passwd', kind: 'document', path: '/etc/passwd' };
    listen(message({ type: 'orrery-node-open', node }, frame.contentWindow, origin));
    listen(message({ type: 'orrery-node-menu', x: 5, y: 7, node }, frame.contentWindow, origin));
    expect(ctx.workspace.openFile).not.toHaveBeenCalled();
    expect(ctx.menusOpen).not.toHaveBeenCalled();
  });

  it('ignores folder stars and messages from outside a frame', () => {
    const ctx = testContext();
    const frame = webFrame('/p/starmap.html', true);
    const listen = createStarMapListener(ctx.context);
    listen(message({ type: 'orrery-node-open', node: { id: 'f', kind: 'folder', path: '/n' } }, frame.contentWindow));
    listen(message({ type: 'orrery-node-open', node: { id: 'd', kind: 'document', path: '/n/a.md' } }, window));
    listen(message({ type: 'orrery-node-menu', node: { id: 't', kind: 'tag', path: '' } }, frame.contentWindow));
    expect(ctx.workspace.openFile).not.toHaveBeenCalled();
    expect(ctx.menusOpen).not.toHaveBeenCalled();
  });
});

describe('opening the star map', () => {
  it('injects the globals after <body>, writes the page back and opens it in a web tab', async () => {
    const fake = new FakeZephBackend().write({
      '/lib/starmap.html': '<html><head></head><body><script>page()</script></body></html>',
    });
    fake.on('zeph_viz_3d', () => '/lib/starmap.html');
    const ctx = testContext();
    const result = await open3dCommand(ctx.context).run({ focus: '/n/Projects/' });
    expect(result).toEqual({ html: '/lib/starmap.html', published: 0, focus: '/n/Projects/' });
    const page = fake.files.get('/lib/starmap.html')!;
    expect(page.indexOf('window.__ZEPH_FOCUS__="Projects"')).toBeLessThan(page.indexOf('page()'));
    expect(page).toContain('window.__ZEPH_EDGE_TYPES__={"links_to":false');
    expect(page).toContain('id="galaxy-switch"');
    expect(ctx.workspace.openHtmlTab).toHaveBeenCalledWith('✦ My Galaxy', '/lib/starmap.html');
    expect(fake.called('zeph_viz_3d')[0].args).toMatchObject({ mode: 'full', ego: null });
  });

  it('asks the shell for the memory back once its tab has closed and its page had time to unload', async () => {
    const fake = new FakeZephBackend().write({ '/lib/starmap.html': '<html><head></head><body></body></html>' });
    fake.on('zeph_viz_3d', () => '/lib/starmap.html');
    fake.on('plugin:webview|release_memory', () => true);
    const ctx = testContext();
    ctx.workspace.openHtmlTab.mockImplementation((title: string, path: string) =>
      useAppStore.getState().addWebTab(title, path),
    );
    const releases = () => fake.called('plugin:webview|release_memory').length;
    await open3dCommand(ctx.context).run({});
    // Opened again: the same tab comes forward, and is followed once.
    await open3dCommand(ctx.context).run({});
    const tab = useAppStore.getState().tabs.find((t) => t.kind === 'web' && t.path === '/lib/starmap.html')!;
    vi.useFakeTimers();
    try {
      const [first, second] = STAR_MAP_RELEASE_DELAYS_MS;
      useAppStore.getState().addWebTab('Other page', '/lib/other.html');
      await vi.advanceTimersByTimeAsync(second * 2);
      expect(releases()).toBe(0);
      useAppStore.getState().closeTab(tab.id);
      await vi.advanceTimersByTimeAsync(first - 1);
      expect(releases()).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(releases()).toBe(1);
      await vi.advanceTimersByTimeAsync(second - first);
      expect(releases()).toBe(2);
      // Later changes of the tabs ask nothing more.
      useAppStore.getState().addWebTab('Third page', '/lib/third.html');
      await vi.advanceTimersByTimeAsync(second * 2);
      expect(releases()).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
