// The cloud reading side in the shell: the Discover view with its actions and section, and
// the "kova.discover.*" commands that the palette, menus, pages and automation run.

import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { Compass, RefreshCw, Star, Telescope, type IconNode } from 'lucide';
import { commandRegistry, sectionRegistry, viewRegistry } from '../../core/registries/registries';
import { CLOUD_BASE, CLOUD_SITE_HOST } from '../../core/host/cloudConfig';
import { invokePlugin } from '../../core/channel/ipc';
import { isMobile, useAppStore } from '../../core/store/appStore';
import { cloudSlugOfPath, notifyDiscover, openCloudDoc, saveCloudDocToZeph } from './cloudDocs';
import { DiscoverPage } from './DiscoverPage';
import { discoverMode, openCollectionFirstChapter, pendingDiscoverSearch } from './discoverState';
import { sendDiscoverRefresh, toggleStarChart } from './starCharting';

import { HOME_GOTO_EVENT } from './homeEvents';

/** SVG text of a lucide icon, the form view icons are registered in. */
export function iconSvg(node: IconNode): string {
  const inner = node
    .map(
      ([tag, attrs]) =>
        `<${tag} ${Object.entries(attrs)
          .map(([k, v]) => `${k}="${String(v)}"`)
          .join(' ')}/>`,
    )
    .join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${inner}</svg>`;
}

const text = (args: unknown, key: string): string => {
  const value = (args as Record<string, unknown> | undefined)?.[key];
  return typeof value === 'string' ? value.trim() : '';
};

function slugFromArgsOrTab(args: unknown): string {
  const given = text(args, 'slug');
  if (given) return given;
  const { tabs, activeTabId } = useAppStore.getState();
  const tab = tabs.find((t) => t.id === activeTabId);
  const slug = tab?.kind === 'doc' ? cloudSlugOfPath(tab.path) : null;
  if (!slug) throw new Error('not a cloud document');
  return slug;
}

const showDiscover = () => commandRegistry.execute('kova.core.showView', { view: 'kova.discover' });
const starmaps = () => import('./starmaps');

function mountDiscoverPage(element: HTMLElement): () => void {
  const root = createRoot(element);
  root.render(createElement(DiscoverPage));
  return () => root.unmount();
}

let registered = false;

export function register(): void {
  if (registered) return;
  registered = true;
  void starmaps()
    .then((m) => m.installGalaxySwitchListener())
    .catch((err) => console.error('[discover] star maps failed to load:', err));

  viewRegistry.register({
    id: 'kova.discover',
    title: 'Discover — Kova Cloud',
    icon: iconSvg(Compass),
    order: 40,
    actions: [
      ...(isMobile
        ? []
        : [
            {
              id: 'home',
              title: 'Kova Cloud — explore the universe',
              icon: iconSvg(Telescope),
              command: 'kova.discover.home',
            },
          ]),
      { id: 'mychart', title: 'My star chart', icon: iconSvg(Star), command: 'kova.discover.openMyChart' },
      {
        id: 'nearby',
        title: 'Nearby — pulled by your gravity',
        icon: iconSvg(Compass),
        command: 'kova.discover.openNearby',
      },
      { id: 'refresh', title: 'Refresh feed', icon: iconSvg(RefreshCw), command: 'kova.discover.refresh' },
    ],
  });

  const commands: Parameters<typeof commandRegistry.register>[0][] = [
    { id: 'kova.discover.refresh', title: 'Discover: Refresh Feed', access: 'read', run: () => sendDiscoverRefresh() },
    {
      id: 'kova.discover.home',
      title: 'Discover: Open Kova Cloud (section arg optional)',
      access: 'read',
      params: '{section?}',
      run: (args) => {
        useAppStore.getState().addCloudHomeTab();
        const section = text(args, 'section');
        if (section) window.dispatchEvent(new CustomEvent(HOME_GOTO_EVENT, { detail: { section } }));
      },
    },
    {
      id: 'kova.discover.openCategory',
      title: 'Discover: Browse a Constellation (category arg)',
      access: 'read',
      params: '{category}',
      run: async (args) => {
        const category = text(args, 'category');
        if (!category) throw new Error('missing category');
        discoverMode.set({ mode: 'category', category });
        await showDiscover();
      },
    },
    {
      id: 'kova.discover.search',
      title: 'Discover: Search Kova Cloud (q arg)',
      access: 'read',
      params: '{q}',
      run: async (args) => {
        const query = text(args, 'q');
        if (!query) throw new Error('missing q');
        discoverMode.set({ mode: 'feed' });
        pendingDiscoverSearch.put(query);
        await showDiscover();
      },
    },
    {
      id: 'kova.discover.openUniverse',
      title: 'Discover: Open the Universe Map',
      access: 'read',
      run: async () => (await starmaps()).openUniverseStarmap(),
    },
  ];
  for (const command of commands) commandRegistry.register(command);

  sectionRegistry.register({
    id: 'kova.discover.feed',
    title: 'Discover',
    order: 0,
    view: 'kova.discover',
    mount: mountDiscoverPage,
  });

  const more: Parameters<typeof commandRegistry.register>[0][] = [
    {
      id: 'kova.discover.openUrl',
      title: 'Discover: Open Kova Cloud Document (url/slug arg)',
      access: 'read',
      params: '{url} or {slug}',
      run: async (args) => {
        const target = text(args, 'url') || text(args, 'slug');
        if (!target) throw new Error('missing url/slug arg');
        await openCloudDoc(target);
      },
    },
    {
      id: 'kova.discover.openFromClipboard',
      title: 'Discover: Open Kova Cloud Link from Clipboard',
      access: 'read',
      run: async () => {
        const clip = await invokePlugin<string>('clipboard-manager', 'read_text').catch(() => '');
        if (!clip || !clip.trim()) {
          notifyDiscover(`Clipboard is empty — copy a ${CLOUD_SITE_HOST}/p/… link first.`);
          return;
        }
        await openCloudDoc(clip);
      },
    },
    {
      id: 'kova.discover.saveToZeph',
      title: 'Discover: Save Cloud Document to Zeph',
      access: 'write-file',
      run: () => saveCloudDocToZeph(),
    },
    {
      id: 'kova.discover.chartStar',
      title: 'Discover: Chart This Star (toggle)',
      access: 'write-meta',
      params: '{slug?}',
      run: async (args) => {
        const result = await toggleStarChart(slugFromArgsOrTab(args));
        if (result === 'guard') return;
        notifyDiscover(result ? 'Star charted ★' : 'Removed from your star chart');
      },
    },
    {
      id: 'kova.discover.openMyChart',
      title: 'Discover: Open My Star Chart',
      access: 'read',
      run: () => discoverMode.set({ mode: 'mychart' }),
    },
    {
      id: 'kova.discover.openNearby',
      title: 'Discover: Open Nearby',
      access: 'read',
      run: () => discoverMode.set({ mode: 'nearby' }),
    },
    {
      id: 'kova.discover.openAuthor',
      title: "Discover: Open Author's Galaxy",
      access: 'read',
      params: '{handle}',
      run: (args) => {
        const handle = text(args, 'handle');
        if (!handle) throw new Error('missing handle');
        useAppStore.getState().addAuthorTab(handle);
      },
    },
    {
      id: 'kova.discover.copyLink',
      title: 'Discover: Copy Kova Cloud Link',
      access: 'read',
      params: '{slug?}',
      run: async (args) => {
        const link = `${CLOUD_BASE}/p/${slugFromArgsOrTab(args)}`;
        await invokePlugin('clipboard-manager', 'write_text', { text: link });
        notifyDiscover(`Link copied: ${link}`);
        return link;
      },
    },
    {
      id: 'kova.discover.openStarmap',
      title: "Discover: Open Author's Galaxy",
      access: 'read',
      params: '{handle}',
      run: async (args) => {
        const handle = text(args, 'handle');
        if (!handle) throw new Error('missing handle');
        await (await starmaps()).openAuthorStarmap(handle);
      },
    },
    {
      id: 'kova.discover.openCollection',
      title: 'Discover: Open Collection (book)',
      access: 'read',
      params: '{handle, slug}',
      run: async (args) => {
        const handle = text(args, 'handle');
        const slug = text(args, 'slug');
        if (!handle || !slug) throw new Error('missing handle/slug');
        await openCollectionFirstChapter(handle, slug);
      },
    },
  ];
  for (const command of more) commandRegistry.register(command);
}
