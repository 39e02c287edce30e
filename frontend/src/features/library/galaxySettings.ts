// The star map's settings as the star-map command reads them when it builds
// the page: the night-sky look and the families of lines the resting sky shows.

import type { PluginContext } from '../../core/plugins/pluginHost';

type SettingsReader = Pick<PluginContext, 'settings'>;

export const galaxyEdgeFamilies = [
  {
    key: 'links_to',
    label: 'Wikilink references',
    hint: 'Document → document [[wikilink]] lines (purple).',
    fallback: false,
  },
  { key: 'located_in', label: 'Folder membership', hint: 'Document → its folder (green).', fallback: false },
  { key: 'skeleton', label: 'Folder tree', hint: 'Folder → parent folder backbone (amber).', fallback: false },
  { key: 'tagged', label: 'Tags', hint: 'Document → tag lines.', fallback: false },
  { key: 'categorized', label: 'Categories', hint: 'Document → category lines.', fallback: false },
  {
    key: 'tension',
    label: 'Tensions',
    hint: 'Marked tensions between documents (red — the heaviest relation).',
    fallback: true,
  },
] as const;

export const edgeKey = (family: string) => `galaxy.edge.${family}`;

export async function readDeepSpace(context: SettingsReader): Promise<boolean> {
  return (await context.settings.get('galaxy.deepSpace', true)) !== false;
}

export async function readGalaxyEdgeTypes(context: SettingsReader): Promise<Record<string, boolean>> {
  const ambient = (await context.settings.get('galaxyAmbientEdges', false)) === true;
  const out: Record<string, boolean> = {};
  for (const family of galaxyEdgeFamilies) {
    const fallback = family.key === 'links_to' ? ambient : family.fallback;
    out[family.key] = (await context.settings.get(edgeKey(family.key), fallback)) === true;
  }
  return out;
}
