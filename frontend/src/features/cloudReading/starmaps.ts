// The cloud star maps: an author's published galaxy and the universe, drawn from the engine's
// own page template and drawing library, filled here from the cloud's replies and written as
// page files under ".orrery/discover"; the window messages that turn clicks inside cloud maps
// into actions; the galaxy switch of the local map; and whether the web view can draw maps.

import { backendCommands } from '../../core/channel/backendCommands';
import { invoke, invokePlugin } from '../../core/channel/ipc';
import { shellFetch } from '../../core/channel/shellFetch';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { notifications } from '../../core/host/hostServices';
import { markOwnPage, ownPageFrame } from '../../core/host/ownFrames';
import { commandRegistry } from '../../core/registries/registries';
import { cloudMyProfile } from '../../core/seams';
import { isMobile, useAppStore } from '../../core/store/appStore';
import { acceptedGalaxySwitch, galaxySwitchHtml, injectIntoPage } from '../library/starMap';
import { isValidHandle, openCloudDoc } from './cloudDocs';
import { stripTemplateComments } from './stripTemplateComments';
import { fetchUniverse, readerLang, type UniverseRecord } from './universe';

const STAR_COLORS: Record<string, string> = {
  document: '#3498DB',
  folder: '#C58212',
  category: '#E91E63',
  tag: '#9B59B6',
  galaxy: '#2BB5A0',
  root: '#7F8C8D',
  unresolved: 'rgba(120,125,135,0.55)',
};

export const starColor = (key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(STAR_COLORS, key) ? STAR_COLORS[key] : undefined;

const AUTHOR_KIND_COLORS: Record<string, string> = {
  doc: STAR_COLORS.document,
  tag: STAR_COLORS.tag,
  folder: STAR_COLORS.category,
};
const authorKindColor = (kind: string) => AUTHOR_KIND_COLORS[kind] ?? '#8888aa';

interface StarmapAssets {
  template: string;
  vendor: string;
}
let assets: Promise<StarmapAssets> | null = null;

function loadStarmapAssets(): Promise<StarmapAssets> {
  if (!assets) {
    const loading = invoke('zeph_viz_assets').then(({ template, vendor }) => ({
      template: stripTemplateComments(template),
      vendor,
    }));
    assets = loading;
    loading.catch(() => {
      if (assets === loading) assets = null;
    });
  }
  return assets;
}

/** JSON that cannot close the script element it stands in. */
export const scriptJson = (value: unknown) => JSON.stringify(value).replace(/</g, '\\u003c');
export const escapeHtml = (text: string) =>
  text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');

const backgroundColour = () =>
  (typeof document === 'undefined'
    ? ''
    : getComputedStyle(document.documentElement).getPropertyValue('--bg-color').trim()) || '#ffffff';

export interface GraphNode {
  id: string;
  kind: string;
  label: string;
  color: string;
  size: number;
  props: Record<string, unknown>;
}
export interface GraphData {
  nodes: GraphNode[];
  links: { source: string; target: string }[];
}

const LEGEND_HEADING = '<h4>Node Types <span class="legend-hint">(click to filter)</span></h4>';
const legendLine = (kind: string, color: string, name: string, count: number) =>
  `<div class="legend-item" data-kind="${escapeHtml(kind)}"><span class="dot" style="background:${color}"></span>${escapeHtml(name)} (${count})</div>`;

export const starmapFitScript = () =>
  `<script>(function(){var touched=false;function mark(){touched=true;}` +
  `addEventListener('pointerdown',mark,{passive:true});addEventListener('wheel',mark,{passive:true});` +
  `function fit(ms){if(touched)return;try{window.graph&&window.graph.zoomToFit(ms,70);}catch(e){}}` +
  `addEventListener('load',function(){setTimeout(function(){fit(700);},500);setTimeout(function(){fit(400);},1400);});})();</script>`;

export const starmapEmbedSnippet = () =>
  `<style>#info-panel,#legend,#search-box,#mode-label,#viz-controls,.scene-nav-info{display:none!important}</style>` +
  starmapFitScript();

const PLACEHOLDER = /@@([A-Z_]+)@@/g;

/**
 * Fills every placeholder of the template in one pass, each value verbatim (a value is never
 * searched again, so a text of the service or the drawing library cannot fill in more), renames
 * the page's messages, and puts the closing snippets before the template's own "</body>" — the
 * drawing library holds that text too, and a snippet inside it would break the page.
 */
export function fillStarmapTemplate(
  template: string,
  vendor: string,
  fill: { graph: GraphData; title: string; legend: string },
  closing: string,
): string {
  const values: Record<string, string> = {
    VENDOR: vendor,
    GRAPH_DATA: scriptJson(fill.graph),
    TITLE: escapeHtml(fill.title),
    BG: backgroundColour(),
    MODE: 'full',
    N_NODES: String(fill.graph.nodes.length),
    N_EDGES: String(fill.graph.links.length),
    LEGEND: fill.legend,
  };
  const filled = (part: string) =>
    part
      .split('orrery-node-open')
      .join('kova-discover-node-open')
      .split('orrery-node-menu')
      .join('kova-discover-node-menu')
      .replace(PLACEHOLDER, (whole, name: string) =>
        Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole,
      );
  const at = template.indexOf('</body>');
  if (at < 0) return filled(template) + closing;
  return filled(template.slice(0, at)) + closing + filled(template.slice(at));
}

interface AuthorStarmapReply {
  nodes: { id: string; kind: string; title?: string; label?: string; slug?: string }[];
  edges: { source: string; target: string }[];
}

function authorSize(kind: string, degree: number): number {
  const d = Math.sqrt(degree);
  if (kind === 'doc') return Math.min(2.5 + 1.1 * d, 8);
  if (kind === 'folder') return Math.min(3 + 0.4 * d, 6);
  if (kind === 'tag') return Math.min(0.12 + 0.035 * d, 0.3);
  return 1;
}

/** The author's galaxy as graph data and legend, from the star-map reply. */
export function authorGraph(reply: AuthorStarmapReply): { graph: GraphData; legend: string; stars: number } {
  const degree = new Map<string, number>();
  for (const e of reply.edges ?? []) {
    degree.set(e.source, (degree.get(e.source) ?? 0) + 1);
    degree.set(e.target, (degree.get(e.target) ?? 0) + 1);
  }
  const counts = new Map<string, number>();
  const nodes = (reply.nodes ?? []).map((n) => {
    const kind = n.kind === 'category' ? 'folder' : n.kind;
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
    return {
      id: n.id,
      kind,
      label: n.title || n.label || n.id,
      color: authorKindColor(kind),
      size: authorSize(kind, degree.get(n.id) ?? 0),
      props: n.kind === 'doc' && n.slug ? { path: `kova-cloud://${n.slug}` } : {},
    };
  });
  const lines = [...counts].map(([kind, count]) =>
    legendLine(kind, authorKindColor(kind), kind === 'folder' ? 'category' : kind, count),
  );
  return {
    graph: { nodes, links: (reply.edges ?? []).map((e) => ({ source: e.source, target: e.target })) },
    legend: `${LEGEND_HEADING}\n${lines.join('\n')}`,
    stars: nodes.filter((n) => n.kind === 'doc').length,
  };
}

function checkHandle(handle: string): void {
  if (!isValidHandle(handle)) throw new Error(`not an author handle: ${handle}`);
}

export async function buildAuthorStarmapContent(
  handle: string,
  options: { title?: string; embed?: boolean } = {},
): Promise<{ html: string; stars: number }> {
  checkHandle(handle);
  const reply = await shellFetch(`${CLOUD_BASE}/api/authors/${handle}/starmap`);
  if (!reply.ok) {
    reply.discard();
    throw new Error(`starmap fetch failed: ${reply.status}`);
  }
  const data = (await reply.json()) as AuthorStarmapReply;
  const { template, vendor } = await loadStarmapAssets();
  const { graph, legend, stars } = authorGraph(data);
  const closing = options.embed ? starmapEmbedSnippet() : starmapFitScript();
  const html = fillStarmapTemplate(
    template,
    vendor,
    { graph, title: options.title ?? `@${handle}’s Galaxy`, legend },
    closing,
  );
  return { html, stars };
}

export const galaxyDisplayName = (g: { handle: string; display_name?: string }) => g.display_name || `@${g.handle}`;

/** The universe as graph data, legend, the names to keep visible and each name's author link. */
export function universeGraph(universe: UniverseRecord, lang?: string) {
  const ranked = [...universe.galaxies].sort(
    (a, b) => (lang ? Number(b.lang === lang) - Number(a.lang === lang) : 0) || (b.stars || 0) - (a.stars || 0),
  );
  const keep = ranked.slice(0, 12);
  const domains = new Set(keep.map((g) => g.domain));
  for (const g of ranked) {
    if (!domains.has(g.domain)) {
      domains.add(g.domain);
      keep.push(g);
    }
  }
  const labels = keep.map(galaxyDisplayName);
  const paths: Record<string, string> = {};
  for (const g of universe.galaxies) paths[galaxyDisplayName(g)] = `kova-author://${g.handle}`;
  const constellationCount = new Map<string, number>();
  for (const g of universe.galaxies)
    for (const c of g.constellations ?? []) constellationCount.set(c.name, (constellationCount.get(c.name) ?? 0) + 1);
  const nodes: GraphNode[] = [];
  const links: GraphData['links'] = [];
  const made = new Set<string>();
  for (const g of universe.galaxies) {
    const id = `g:${g.handle}`;
    nodes.push({
      id,
      kind: 'folder',
      label: galaxyDisplayName(g),
      color: STAR_COLORS.galaxy,
      size: Math.min(14 + 1.2 * Math.sqrt(g.stars || 0), 60),
      props: { path: `kova-author://${g.handle}` },
    });
    for (const c of g.constellations ?? []) {
      const cid = `c:${c.name}`;
      if (!made.has(cid)) {
        made.add(cid);
        nodes.push({
          id: cid,
          kind: 'tag',
          label: c.name,
          color: STAR_COLORS.category,
          size: 0.25,
          props: { deg: constellationCount.get(c.name) ?? 1 },
        });
      }
      links.push({ source: id, target: cid });
    }
  }
  const legend = `${LEGEND_HEADING}\n${[
    legendLine('folder', STAR_COLORS.galaxy, 'galaxy', universe.galaxies.length),
    legendLine('tag', STAR_COLORS.category, 'constellation', made.size),
  ].join('\n')}`;
  return { graph: { nodes, links }, legend, labels, paths };
}

/** The universe page's own label trim, forces, watchdog, fits and label double clicks. */
export function universeHeroScript(labels: string[], paths: Record<string, string>): string {
  const style =
    '<style>.folder-label{font-size:10px;letter-spacing:0.1em;padding:1px 6px}' +
    '.folder-label.kova-quiet{display:none!important;visibility:hidden!important}' +
    '.folder-label.kova-cjk{font-size:12.5px;letter-spacing:0.06em}' +
    'html,body,body.deep{background:transparent!important}</style>';
  const script = `<script>(function(){
var LABELS=${scriptJson(labels)};var PATHS=${scriptJson(paths)};
var w=window.innerWidth||1200;var keep=w>=1100?LABELS:LABELS.slice(0,w>=700?9:6);
var kept={};keep.forEach(function(n){kept[n]=true;});
var tries=0;function trim(){var els=document.querySelectorAll('.folder-label');
if(!els.length){if(tries++<40)setTimeout(trim,250);return;}
els.forEach(function(el){var t=(el.textContent||'').trim();if(!kept[t])el.classList.add('kova-quiet');
if(/[\\u3400-\\u9fff]/.test(t))el.classList.add('kova-cjk');});}
var forced=false;function forces(){if(forced)return;forced=true;try{var g=window.graph;
g.d3Force('charge').strength(-90);g.d3Force('link').distance(function(l){var t=l.target||{};var d=(t.props&&t.props.deg)||1;return 30+18*Math.sqrt(d);});
g.d3ReheatSimulation();}catch(e){}}
function moved(){try{return window.graph.graphData().nodes.some(function(n){var o=n.__threeObj;return o&&(o.position.x||o.position.y||o.position.z);});}catch(e){return false;}}
var touched=false;function mark(){touched=true;}
addEventListener('pointerdown',mark,{passive:true});addEventListener('wheel',mark,{passive:true});
addEventListener('load',function(){trim();
var polls=0;(function poll(){if(forced)return;if(moved()){forces();return;}if(polls++<100)setTimeout(poll,100);})();
[3000,6500,10000,15000,21000].forEach(function(ms){setTimeout(function(){if(touched)return;try{window.graph.zoomToFit(500,-70);}catch(e){}},ms);});
setTimeout(function(){try{var nodes=window.graph.graphData().nodes;if(nodes.length>1&&!moved()&&!sessionStorage.getItem('kova-hero-reloaded')){
sessionStorage.setItem('kova-hero-reloaded','1');console.error('[kova] star map never positioned its nodes — reloading the hero once');location.reload();}}catch(e){}},8000);});
document.addEventListener('dblclick',function(e){var el=e.target&&e.target.closest&&e.target.closest('.folder-label');if(!el||window.parent===window)return;
var t=(el.textContent||'').trim();var p=PATHS[t];if(!p)return;
window.parent.postMessage({type:'kova-discover-node-open',node:{id:p,label:t,kind:'folder',path:p}},'*');});
})();</script>`;
  return style + script;
}

export async function buildUniverseStarmapContent(
  universe: UniverseRecord,
  options: { lang?: string; embed?: boolean } = {},
): Promise<string> {
  const { template, vendor } = await loadStarmapAssets();
  const { graph, legend, labels, paths } = universeGraph(universe, options.lang);
  const closing = universeHeroScript(labels, paths) + (options.embed ? starmapEmbedSnippet() : starmapFitScript());
  return fillStarmapTemplate(template, vendor, { graph, title: 'Kova Cloud · Universe', legend }, closing);
}

async function discoverFolder(): Promise<string> {
  const base = await invokePlugin<string>('path', 'resolve_directory', {
    directory: isMobile ? 'AppLocalData' : 'Home',
  });
  return `${base.replace(/\/+$/, '')}/.orrery/discover`;
}

export const starmapFileName = (name: string, embed?: boolean, lang?: string) =>
  `${name}${embed ? '-hero' : ''}${lang ? `-${lang}` : ''}.html`;

async function writePage(file: string, html: string): Promise<string> {
  const path = `${await discoverFolder()}/${file}`;
  await backendCommands.ensureFile(path, '');
  await backendCommands.writeFile(path, html);
  markOwnPage(path, 'discover');
  return path;
}

export async function buildAuthorStarmapHtml(
  handle: string,
  options: { title?: string; embed?: boolean } = {},
): Promise<string> {
  const { html } = await buildAuthorStarmapContent(handle, options);
  return writePage(starmapFileName(`starmap-${handle}`, options.embed), html);
}

export async function buildUniverseStarmapHtml(
  universe: UniverseRecord,
  options: { lang?: string; embed?: boolean } = {},
): Promise<string> {
  const html = await buildUniverseStarmapContent(universe, options);
  return writePage(starmapFileName('universe', options.embed, options.lang), html);
}

export async function openAuthorStarmap(handle: string): Promise<void> {
  installOpenListener();
  const path = await buildAuthorStarmapHtml(handle);
  useAppStore.getState().addWebTab(`✦ @${handle}`, path);
}

export async function openUniverseStarmap(): Promise<void> {
  installOpenListener();
  const universe = await fetchUniverse();
  const lang = readerLang();
  const path = await buildUniverseStarmapHtml(universe, { lang: lang === 'all' ? undefined : lang });
  useAppStore.getState().addWebTab('✦ Kova Cloud', path);
}

/** A page holding one centred message, on the front end's background. */
export function starmapMessagePage(messageHtml: string): string {
  const bg = backgroundColour();
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%;background:${bg};display:flex;align-items:center;justify-content:center;font:14px system-ui;color:#888}.m{text-align:center;line-height:1.9;max-width:340px}</style></head><body><div class="m">${messageHtml}</div></body></html>`;
}

let openListener = false;
let switchListener = false;
let webgl: boolean | null = null;

export function installOpenListener(): void {
  if (openListener) return;
  openListener = true;
  window.addEventListener('message', (event: MessageEvent) => {
    const data = event.data as { type?: unknown; node?: { path?: unknown } } | null;
    if (data?.type !== 'kova-discover-node-open') return;
    // Only the cloud maps' own frames (the published galaxy takes the local map's page).
    if (!ownPageFrame(event, ['discover', 'starmap'])) return;
    const path = typeof data.node?.path === 'string' ? data.node.path : '';
    if (path.startsWith('kova-cloud://')) {
      openCloudDoc(path.slice('kova-cloud://'.length)).catch((err) => console.error('[discover] open failed:', err));
    } else if (path.startsWith('kova-author://')) {
      useAppStore.getState().addAuthorTab(path.slice('kova-author://'.length));
    }
  });
}

export function installGalaxySwitchListener(): void {
  installOpenListener();
  if (switchListener) return;
  switchListener = true;
  window.addEventListener('message', (event: MessageEvent) => {
    // Heard only from the star map's own frame in the active tab: the published page is
    // written over that tab's file.
    const to = acceptedGalaxySwitch(event);
    if (to === 'local') {
      commandRegistry.execute('kova.zeph.open3d').catch((err) => console.error('[galaxy] local view failed:', err));
      return;
    }
    if (to !== 'published') return;
    void showPublishedGalaxy();
  });
}

async function showPublishedGalaxy(): Promise<void> {
  const { tabs, activeTabId } = useAppStore.getState();
  const tab = tabs.find((t) => t.id === activeTabId);
  if (tab?.kind !== 'web' || !tab.path) return;
  const profile = await cloudMyProfile().catch(() => null);
  if (!profile) {
    void notifications.notify({
      title: 'Kova Cloud',
      body: 'Sign in and create your galaxy (Settings → Cloud) to see your published galaxy.',
    });
    return;
  }
  let page: string;
  try {
    const built = await buildAuthorStarmapContent(profile.handle, { title: 'My Galaxy · Published' });
    page =
      built.stars > 0
        ? built.html
        : starmapMessagePage('Your shared galaxy is dark —<br>publish your first star to light it up.');
  } catch (err) {
    console.error('[galaxy] published view failed:', err);
    page = starmapMessagePage("Can't reach Kova Cloud — try again in a moment.");
  }
  // Every form of the page, the message pages too, carries the switch back to the local map.
  await backendCommands.writeFile(tab.path, injectIntoPage(page, galaxySwitchHtml('published')));
  useAppStore.getState().addWebTab(tab.name, tab.path);
}

export function webglAvailable(): boolean {
  if (webgl === null) {
    try {
      const canvas = document.createElement('canvas');
      webgl = Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
    } catch {
      webgl = false;
    }
  }
  if (!webgl) console.error('[starmap] WebGL unavailable in this webview — 3D map disabled on this device');
  return webgl;
}
