// The local star map: the engine writes the page, the front end adds what
// only it knows (published documents, the folder to fly to, the line
// settings) as window globals plus the galaxy switch, writes the page back
// and opens it in a web tab; the page's messages open documents and menus.

import { backendCommands } from '../../core/channel/backendCommands';
import { convertFileSrc } from '../../core/channel/assetAddress';
import { readThemeTokens } from '../../core/host/hostServices';
import { markOwnPage, ownPageFrame } from '../../core/host/ownFrames';
import { releaseWebMemory } from '../../core/host/webMemory';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { useAppStore } from '../../core/store/appStore';
import type { Command, MenuItem } from '../../core/registries/registries';
import { trimTrailingSeparators } from '../../core/paths/paths';
import { publishedDocPaths } from '../../core/seams';
import { argText } from './commands';
import { basename } from './docMeta';
import { readDeepSpace, readGalaxyEdgeTypes } from './galaxySettings';

export const STAR_MAP_TITLE = '✦ My Galaxy';
const STAR_MAP_FILE = 'starmap.html';
/**
 * After the star map's tab closes, when the memory is asked back: once its frame has unloaded,
 * and again for what the engine let go only after that first collection (its drawing context).
 */
export const STAR_MAP_RELEASE_DELAYS_MS = [500, 5000];

export interface StarNodeRef {
  id: string;
  label: string;
  kind: string;
  path: string;
}

/** JSON for a script element: no "<" may end the element early. */
export const scriptJson = (value: unknown) => JSON.stringify(value).replaceAll('<', '\\u003c');

const script = (body: string) => `<script>${body}</script>`;

export function galaxySwitchHtml(kind: 'local' | 'published'): string {
  const published = kind === 'published';
  const linkColor =
    (typeof document !== 'undefined'
      ? getComputedStyle(document.documentElement).getPropertyValue('--link-color').trim()
      : '') || '#7E73F7';
  const tip = published ? '🌐 My Published — switch to ✦ My Galaxy' : '✦ My Galaxy — switch to 🌐 My Published';
  const background = published ? linkColor : 'rgba(128,128,128,0.45)';
  return (
    '<div id="galaxy-switch" style="position:fixed;bottom:16px;right:16px;z-index:40">' +
    `<div id="gsw-tip" style="position:absolute;bottom:28px;right:0;padding:3px 10px;border-radius:8px;background:rgba(20,22,40,0.85);color:#fff;font:12px system-ui;white-space:nowrap;opacity:0;transition:opacity 0.15s;pointer-events:none">${tip}</div>` +
    `<button id="gsw" role="switch" aria-checked="${published}" aria-label="My galaxy: local or published" style="position:relative;width:36px;height:20px;border-radius:999px;border:none;padding:0;cursor:pointer;background:${background};transition:background 0.15s">` +
    `<span style="position:absolute;top:2px;left:2px;width:16px;height:16px;border-radius:50%;background:#fff;box-shadow:0 1px 2px rgba(0,0,0,0.35);transition:transform 0.15s;transform:translateX(${published ? 16 : 0}px)"></span>` +
    '</button>' +
    script(
      `(function(){var b=document.getElementById('gsw'),t=document.getElementById('gsw-tip');` +
        `b.addEventListener('pointerenter',function(){t.style.opacity='1'});` +
        `b.addEventListener('pointerleave',function(){t.style.opacity='0'});` +
        `b.addEventListener('click',function(){parent.postMessage({type:'kova-galaxy-switch',to:${JSON.stringify(published ? 'local' : 'published')}},'*')});})();`,
    ) +
    '</div>'
  );
}

/** The text injected right after the page's first "<body>". */
export function starMapInjection(options: {
  published: string[];
  focus?: string;
  edgeTypes: Record<string, boolean>;
  deepSpace: boolean;
}): string {
  let text = '';
  if (options.published.length > 0) text += script(`window.__ZEPH_PUBLISHED__=${scriptJson(options.published)};`);
  if (options.focus)
    text += script(`window.__ZEPH_FOCUS__=${scriptJson(basename(trimTrailingSeparators(options.focus)))};`);
  text += script(
    `window.__ZEPH_EDGE_TYPES__=${scriptJson(options.edgeTypes)};window.__ZEPH_DEEP_SPACE__=${scriptJson(options.deepSpace)};`,
  );
  return text + galaxySwitchHtml('local');
}

export function injectIntoPage(page: string, injection: string): string {
  const at = page.indexOf('<body>');
  if (at < 0) return page;
  const end = at + '<body>'.length;
  return page.slice(0, end) + injection + page.slice(end);
}

export function open3dCommand(context: PluginContext): Command {
  return {
    id: 'kova.zeph.open3d',
    title: 'Zeph: Open My Galaxy (3D Star Map)',
    access: 'read',
    params: "{doc?, focus?}  (doc → ego view; focus → fly to that folder's cluster)",
    async run(args) {
      const doc = argText(args, 'doc');
      const focus = argText(args, 'focus');
      const bg = readThemeTokens().bgColor;
      const page = await backendCommands.zephViz3d(doc ? 'ego' : 'full', doc ?? null, bg || null);
      const published = publishedDocPaths();
      const injection = starMapInjection({
        published,
        focus,
        edgeTypes: await readGalaxyEdgeTypes(context),
        deepSpace: await readDeepSpace(context),
      });
      const text = await backendCommands.readFile(page);
      await backendCommands.writeFile(page, injectIntoPage(text, injection));
      markOwnPage(page, 'starmap');
      releaseWhenClosed(context.workspace.openHtmlTab(STAR_MAP_TITLE, page));
      return { html: page, published: published.length, ...(focus !== undefined ? { focus } : {}) };
    },
  };
}

const watchedTabs = new Set<string>();

/**
 * The map of a large library holds hundreds of megabytes of script heap and drawing memory; once
 * its tab is gone (and its page unloaded) the web view's process is asked to give them back.
 */
function releaseWhenClosed(tabId: string): void {
  if (watchedTabs.has(tabId)) return;
  watchedTabs.add(tabId);
  const stop = useAppStore.subscribe((state) => {
    if (state.tabs.some((tab) => tab.id === tabId)) return;
    stop();
    watchedTabs.delete(tabId);
    for (const delay of STAR_MAP_RELEASE_DELAYS_MS) {
      setTimeout(() => {
        releaseWebMemory().catch((err: unknown) => console.warn('[starmap] the memory was not given back', err));
      }, delay);
    }
  });
}

function nodeRef(value: unknown): StarNodeRef | null {
  if (value === null || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const text = (x: unknown) => (typeof x === 'string' ? x : '');
  return { id: text(v.id), label: text(v.label) || text(v.id), kind: text(v.kind), path: text(v.path) };
}

export function createStarMapListener(context: PluginContext): (event: MessageEvent) => void {
  return (event) => {
    const data = event.data as { type?: unknown; node?: unknown; x?: unknown; y?: unknown } | null;
    if (data === null || typeof data !== 'object') return;
    if (data.type !== 'orrery-node-open' && data.type !== 'orrery-node-menu') return;
    const node = nodeRef(data.node);
    // Any page in a web tab can post these; only the star map's own frame is heard.
    const frame = ownPageFrame(event, ['starmap']);
    if (!node || !frame) return;
    if (data.type === 'orrery-node-open') {
      if (node.kind !== 'document' || node.path === '') return;
      context.workspace.openFile(node.path).catch((err: unknown) => console.error('star-map open failed', err));
      return;
    }
    const rect = frame.getBoundingClientRect();
    const x = rect.left + (typeof data.x === 'number' ? data.x : 0);
    const y = rect.top + (typeof data.y === 'number' ? data.y : 0);
    if (node.kind !== 'document' || node.path === '') return;
    context.menus.open({ clientX: x, clientY: y, preventDefault() {}, stopPropagation() {} }, 'zeph-star-node', {
      path: node.path,
      kind: node.kind,
      label: node.label,
    });
  };
}

/**
 * Whether a galaxy-switch message may act: it must come from the frame of
 * the active web tab, and that tab must show the library's star-map page
 * as the front end wrote it.
 * Anything else could otherwise have the published galaxy written over
 * whatever HTML file happens to be open.
 */
export function acceptedGalaxySwitch(event: MessageEvent): 'local' | 'published' | null {
  const data = event.data as { type?: unknown; to?: unknown } | null;
  if (data === null || typeof data !== 'object' || data.type !== 'kova-galaxy-switch') return null;
  if (data.to !== 'local' && data.to !== 'published') return null;
  const frame = ownPageFrame(event, ['starmap']);
  if (!frame || !frame.classList.contains('kova-web-tab')) return null;
  const state = useAppStore.getState();
  const tab = state.tabs.find((t) => t.id === state.activeTabId);
  if (!tab || tab.kind !== 'web' || basename(tab.path) !== STAR_MAP_FILE) return null;
  // The web tab adds "?rev=N" to reload its page; the file it shows is the address without it.
  if (frame.src.split('?')[0] !== convertFileSrc(tab.path)) return null;
  return data.to;
}

/** Answers the galaxy switch: "local" rebuilds the user's own map; the published map is the cloud side's. */
export function createGalaxySwitchListener(
  context: PluginContext,
  showPublished: () => Promise<void> = async () => {},
): (event: MessageEvent) => void {
  return (event) => {
    const to = acceptedGalaxySwitch(event);
    if (to === 'local')
      context.commands
        .execute('kova.zeph.open3d', {})
        .catch((err: unknown) => console.error('star-map open failed', err));
    else if (to === 'published') showPublished().catch((err: unknown) => console.error('star-map open failed', err));
  };
}

const isStarDoc = (ctx: unknown) => {
  const c = (ctx ?? {}) as { kind?: unknown; path?: unknown };
  return c.kind === 'document' && typeof c.path === 'string' && c.path !== '';
};
const pathOf = (ctx: unknown) => String((ctx as { path?: unknown }).path ?? '');

export function starNodeMenu(icons: {
  file: string;
  copy: string;
  folderOpen: string;
  folderInput: string;
  trash: string;
}): MenuItem[] {
  return [
    {
      id: 'open',
      title: 'Open Document',
      icon: icons.file,
      command: 'kova.core.openFile',
      args: (c) => ({ path: pathOf(c) }),
      when: isStarDoc,
      order: 10,
    },
    {
      id: 'copy-path',
      title: 'Copy Path',
      icon: icons.copy,
      command: 'kova.core.copyPath',
      args: (c) => ({ path: pathOf(c) }),
      when: isStarDoc,
      order: 12,
    },
    {
      id: 'reveal',
      title: 'Reveal in File Manager',
      icon: icons.folderOpen,
      command: 'kova.core.revealInFileManager',
      args: (c) => ({ path: pathOf(c) }),
      when: isStarDoc,
      order: 14,
    },
    {
      id: 'move',
      title: 'Move to Folder…',
      icon: icons.folderInput,
      command: 'kova.zeph.move',
      args: (c) => ({ doc: pathOf(c) }),
      when: isStarDoc,
      order: 20,
    },
    {
      id: 'archive',
      title: 'Delete',
      icon: icons.trash,
      command: 'kova.zeph.archive',
      args: (c) => ({ doc: pathOf(c) }),
      when: isStarDoc,
      order: 30,
      separatorBefore: true,
      danger: true,
    },
  ];
}
