// The universe: one shared picture of everything published, fetched at most every ten
// minutes; the reader's language choice; and the texts and small helpers of the cloud home.

import { CLOUD_BASE, CLOUD_SITE_HOST } from '../../core/host/cloudConfig';
import { shellFetch } from '../../core/channel/shellFetch';
import { signedReadHeaders } from './publicReads';

export interface Landmark {
  slug: string;
  title: string;
}

export interface GalaxyEntry {
  handle: string;
  display_name: string;
  bio?: string | null;
  lang: string;
  domain: string;
  stars: number;
  constellations: { name: string }[];
  landmarks?: Partial<Record<'book' | 'index' | 'starmap' | 'chronicle' | 'places' | 'genealogy', Landmark>>;
  people?: number;
  groups?: number;
  sample?: Landmark[];
  latest_at?: string;
}

export interface UniverseDoc {
  slug: string;
  title: string;
  handle: string;
  category?: string | null;
  tags?: string[];
  excerpt?: string;
  published_at?: string;
  lang?: string;
}

export interface UniverseRecord {
  totals: { galaxies: number; stars: number; constellations: number };
  galaxies: GalaxyEntry[];
  featured: UniverseDoc[];
  latest: UniverseDoc[];
  series: { id: string; title: string; blurb: string; blurb_zh?: string; handles: string[] }[];
  categories: { name: string; count: number; galaxies: number }[];
}

export type ReaderLang = 'zh' | 'en' | 'all';

const FRESH_MS = 600_000;
const UNIVERSE_PATH = '/api/discover/universe';

const universeCache: { record: UniverseRecord | null; at: number; inFlight: Promise<UniverseRecord> | null } = {
  record: null,
  at: 0,
  inFlight: null,
};

export function fetchUniverse(options: { force?: boolean } = {}): Promise<UniverseRecord> {
  if (universeCache.record && !options.force && Date.now() - universeCache.at < FRESH_MS) {
    return Promise.resolve(universeCache.record);
  }
  if (universeCache.inFlight) return universeCache.inFlight;
  const request = (async () => {
    const reply = await shellFetch(CLOUD_BASE + UNIVERSE_PATH, {
      headers: await signedReadHeaders('GET', UNIVERSE_PATH),
    });
    if (!reply.ok) {
      reply.discard();
      throw new Error(String(reply.status));
    }
    const record = (await reply.json()) as UniverseRecord;
    universeCache.record = record;
    universeCache.at = Date.now();
    return record;
  })();
  universeCache.inFlight = request;
  const clear = () => {
    if (universeCache.inFlight === request) universeCache.inFlight = null;
  };
  request.then(clear, clear);
  return request;
}

export const peekUniverse = (): UniverseRecord | null => universeCache.record;

const LANG_KEY = 'kova-cloud-lang';
let remembered: ReaderLang | null = null;
const langListeners: (() => void)[] = [];

export const detectReaderLang = (): 'zh' | 'en' => (/^zh/i.test(globalThis.navigator?.language || '') ? 'zh' : 'en');

export function readerLang(): ReaderLang {
  if (remembered) return remembered;
  let stored: string | null;
  try {
    stored = localStorage.getItem(LANG_KEY);
  } catch {
    stored = null;
  }
  remembered = stored === 'zh' || stored === 'en' || stored === 'all' ? stored : detectReaderLang();
  return remembered;
}

export function setReaderLang(lang: ReaderLang): void {
  remembered = lang;
  try {
    localStorage.setItem(LANG_KEY, lang);
  } catch {
    // the choice holds for this run
  }
  for (const listener of [...langListeners]) listener();
}

export function subscribeReaderLang(listener: () => void): () => void {
  langListeners.push(listener);
  return () => {
    const at = langListeners.indexOf(listener);
    if (at >= 0) langListeners.splice(at, 1);
  };
}

export const uiLang = (): 'zh' | 'en' => {
  const lang = readerLang();
  return lang === 'all' ? detectReaderLang() : lang;
};

export const fmt = (n: number) => n.toLocaleString('en-US');

export const DOMAIN_ORDER = ['characters', 'shelf', 'knowledge', 'papers', 'learn'] as const;
export type Domain = (typeof DOMAIN_ORDER)[number];

export function domainByHandle(universe: UniverseRecord): Map<string, string> {
  return new Map(universe.galaxies.map((g) => [g.handle, g.domain]));
}

/** Up to `count` items of the day's window; each offset moves one window further. */
export function dailyRotation<T>(list: T[], count: number, offset = 0, now: number = Date.now()): T[] {
  if (list.length === 0) return [];
  const day = Math.floor(now / 86_400_000);
  const start = ((((day + offset) * count) % list.length) + list.length) % list.length;
  return Array.from({ length: Math.min(count, list.length) }, (_, i) => list[(start + i) % list.length]);
}

type Texts = {
  title: string;
  blurb: string;
  stats(t: UniverseRecord['totals']): string;
  hint: string;
  hintTouch: string;
  fullUniverse: string;
  unreachable(): string;
  mapFailed: string;
  retry: string;
  charting: string;
  nothingUntil(): string;
  searchPh(n: number): string;
  searchPhPlain: string;
  resultsNote(q: string): string;
  continueReading: string;
  pickUp: string;
  startHere: string;
  fourPicks: string;
  shuffle: string;
  sectionHint(g: number, s: number): string;
  people(n: number): string;
  groups(n: number): string;
  stars(n: number): string;
  books(n: number): string;
  documents(n: number): string;
  constellationsN(n: number): string;
  landmarks: Record<'index' | 'starmap' | 'chronicle' | 'places' | 'genealogy', string>;
  readBook: string;
  openGalaxy: string;
  browseShelf: string;
  newest: string;
  openFeed: string;
  constellations: string;
  constellationsHint: string;
  allGuides(n: number, name: string): string;
  cta1: string;
  cta2: string;
  from(name: string): string;
  moreIn(n: number, lang: string): string;
  showFewer: string;
  langName: Record<ReaderLang, string>;
  langTitle: string;
  map3d: string;
  map3dOff: string;
  map3dUnsupported: string;
  chip: Record<Domain, string>;
  domainTitle: Record<Domain, string>;
  domainBlurb: Record<Domain, string>;
};

const en: Texts = {
  title: 'One universe of documents',
  blurb:
    'Books with every character mapped, classics that turn their own pages, field guides whose charts move — published by people and read inside Kova MD.',
  stats: (t) =>
    `${fmt(t.galaxies)} galaxies (publishers) · ${fmt(t.stars)} stars (documents) · ${fmt(t.constellations)} constellations (topics)`,
  hint: 'Drag to look around · click a name to fly closer · double-click a name to enter that galaxy',
  hintTouch: 'Drag to look around · tap a name to fly closer',
  fullUniverse: 'Full universe',
  unreachable: () => `Can’t reach ${CLOUD_SITE_HOST} from here right now.`,
  mapFailed: 'The universe map didn’t render.',
  retry: 'Retry',
  charting: 'Charting the universe…',
  nothingUntil: () => `Nothing to show until ${CLOUD_SITE_HOST} is reachable — the map above has a Retry.`,
  searchPh: (n) => `Search ${fmt(n)} documents — a title, a character, a publisher…`,
  searchPhPlain: 'Search Kova Cloud…',
  resultsNote: (q) => `Results for “${q}” are in the Discover sidebar on the left — titles, characters and publishers.`,
  continueReading: 'Continue reading',
  pickUp: 'Pick up where you left off',
  startHere: 'Start here',
  fourPicks: 'Four picks a day',
  shuffle: 'Shuffle',
  sectionHint: (g, s) => `${fmt(g)} ${g === 1 ? 'galaxy' : 'galaxies'} · ${fmt(s)} stars`,
  people: (n) => `${fmt(n)} people`,
  groups: (n) => `${fmt(n)} groups`,
  stars: (n) => `${fmt(n)} stars`,
  books: (n) => `${fmt(n)} books`,
  documents: (n) => `${fmt(n)} documents`,
  constellationsN: (n) => `${fmt(n)} constellations`,
  landmarks: {
    index: 'People',
    starmap: 'Star chart',
    chronicle: 'Chronicle',
    places: 'Places',
    genealogy: 'Family tree',
  },
  readBook: 'Read the book',
  openGalaxy: 'Open galaxy',
  browseShelf: 'Browse shelf',
  newest: 'Newest stars',
  openFeed: 'Open the feed',
  constellations: 'Constellations',
  constellationsHint: 'Every category across every galaxy',
  allGuides: (n, name) => `All ${fmt(n)} guides in ${name} →`,
  cta1: 'Your own notes can become a galaxy too —',
  cta2: 'publish them from Settings › Cloud',
  from: (name) => `from ${name}`,
  moreIn: (n, lang) =>
    `${fmt(n)} more ${n === 1 ? 'galaxy' : 'galaxies'} in ${lang === 'zh' ? 'Chinese' : 'English'} →`,
  showFewer: 'Show fewer',
  langName: { zh: '中文', en: 'English', all: 'All' },
  langTitle: 'Show content in',
  map3d: '3D map',
  map3dOff: 'The 3D map is off — the rest of the page works as usual.',
  map3dUnsupported:
    'This device can’t draw the 3D map (its graphics driver offers no WebGL here) — the rest of the page works as usual.',
  chip: { characters: 'People', shelf: 'Classic', knowledge: 'Knowledge', papers: 'Paper', learn: 'Guide' },
  domainTitle: {
    characters: 'Character universes',
    shelf: 'Shelves',
    knowledge: 'Fields of knowledge',
    papers: 'Research papers',
    learn: 'Learn Kova',
  },
  domainBlurb: {
    characters:
      'Every person in a book gets a page of their own — and a place on the star chart, the chronicle and the map.',
    shelf: 'Whole books, typeset for reading. Open one and it turns pages like a book.',
    knowledge: 'Field guides and living documents — charts that move, models you can drag.',
    papers: 'Open-access research, one galaxy per field.',
    learn: 'How Kova MD works — from a five-minute tour to writing your first interactive document.',
  },
};

const zh: Texts = {
  title: '一个文档的宇宙',
  blurb: '每个人物都有图谱的书、自己翻页的经典、图表会动的领域指南——由人们发布，在 Kova MD 里阅读。',
  stats: (t) =>
    `${fmt(t.galaxies)} 个星系（发布者）· ${fmt(t.stars)} 颗星（文档）· ${fmt(t.constellations)} 个星座（主题）`,
  hint: '拖动环顾四周 · 点击名字飞近 · 双击名字进入该星系',
  hintTouch: '拖动环顾四周 · 轻点名字飞近',
  fullUniverse: '完整宇宙',
  unreachable: () => `现在无法连接 ${CLOUD_SITE_HOST}。`,
  mapFailed: '宇宙地图未能显示。',
  retry: '重试',
  charting: '正在绘制宇宙…',
  nothingUntil: () => `${CLOUD_SITE_HOST} 可连接之前没有内容——上方地图有“重试”。`,
  searchPh: (n) => `搜索 ${fmt(n)} 篇文档——标题、人物、发布者…`,
  searchPhPlain: '搜索 Kova Cloud…',
  resultsNote: (q) => `“${q}”的结果在左侧的发现侧栏中——标题、人物和发布者。`,
  continueReading: '继续阅读',
  pickUp: '从上次停下的地方继续',
  startHere: '从这里开始',
  fourPicks: '每日四选',
  shuffle: '换一批',
  sectionHint: (g, s) => `${fmt(g)} 个星系 · ${fmt(s)} 颗星`,
  people: (n) => `${fmt(n)} 个人物`,
  groups: (n) => `${fmt(n)} 个群体`,
  stars: (n) => `${fmt(n)} 颗星`,
  books: (n) => `${fmt(n)} 本书`,
  documents: (n) => `${fmt(n)} 篇文档`,
  constellationsN: (n) => `${fmt(n)} 个星座`,
  landmarks: { index: '人物', starmap: '星图', chronicle: '编年', places: '地点', genealogy: '家谱' },
  readBook: '阅读本书',
  openGalaxy: '打开星系',
  browseShelf: '浏览书架',
  newest: '最新的星',
  openFeed: '打开动态',
  constellations: '星座',
  constellationsHint: '所有星系的所有分类',
  allGuides: (n, name) => `${name} 的全部 ${fmt(n)} 篇指南 →`,
  cta1: '你自己的笔记也能成为一个星系——',
  cta2: '在 设置 › 云 中发布',
  from: (name) => `来自 ${name}`,
  moreIn: (n, lang) => `还有 ${fmt(n)} 个${lang === 'zh' ? '中文' : '英文'}星系 →`,
  showFewer: '收起',
  langName: { zh: '中文', en: 'English', all: '全部' },
  langTitle: '内容语言',
  map3d: '3D 地图',
  map3dOff: '3D 地图已关闭——页面其余部分照常可用。',
  map3dUnsupported: '此设备无法绘制 3D 地图（显卡驱动在这里不提供 WebGL）——页面其余部分照常可用。',
  chip: { characters: '人物', shelf: '经典', knowledge: '知识', papers: '论文', learn: '指南' },
  domainTitle: { characters: '人物宇宙', shelf: '书架', knowledge: '知识领域', papers: '研究论文', learn: '学用 Kova' },
  domainBlurb: {
    characters: '书中的每个人都有自己的一页——并在星图、编年和地图上占有一席之地。',
    shelf: '整本的书，为阅读排版。打开一本，它会像书一样翻页。',
    knowledge: '领域指南和活的文档——会动的图表，可以拖动的模型。',
    papers: '开放获取的研究，每个领域一个星系。',
    learn: 'Kova MD 如何使用——从五分钟导览到写出你的第一篇交互文档。',
  },
};

export const UI: Record<'en' | 'zh', Texts> = { en, zh };
export type UiTexts = Texts;

/** For tests: forget the cached universe and the remembered language. */
export function resetUniverse(): void {
  universeCache.record = null;
  universeCache.at = 0;
  universeCache.inFlight = null;
  remembered = null;
}
