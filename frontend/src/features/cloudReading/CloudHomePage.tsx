// The cloud home: the reader's entrance to everything published — the universe in a dark hero
// band, a search, and sections for continuing, the day's picks, each domain, the newest
// documents, every category and an invitation to publish.

import { type ReactNode, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import {
  BookOpen,
  Check,
  ChevronDown,
  Clock,
  Expand,
  Globe,
  Languages,
  Orbit,
  Search,
  Shuffle,
  Sparkles,
  Telescope,
  Users,
} from 'lucide-react';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { LOCAL_PAGE_SANDBOX } from '../../core/host/ownFrames';
import { shellFetch } from '../../core/channel/shellFetch';
import { commandRegistry } from '../../core/registries/registries';
import { openCloudDoc } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { cleanExcerpt } from './cleanExcerpt';
import { isValidHandle, publicAddress } from './cloudDocs';
import { HOME_GOTO_EVENT } from './homeEvents';
import { continueReadingList } from './readingPositions';
import { buildUniverseStarmapHtml, installOpenListener, webglAvailable } from './starmaps';
import {
  dailyRotation,
  type Domain,
  DOMAIN_ORDER,
  domainByHandle,
  fetchUniverse,
  fmt,
  type GalaxyEntry,
  type Landmark,
  peekUniverse,
  type ReaderLang,
  readerLang,
  setReaderLang,
  subscribeReaderLang,
  UI,
  uiLang,
  type UiTexts,
  type UniverseDoc,
  type UniverseRecord,
} from './universe';

const GUIDE_TITLE_PATTERNS = [/getting started/i, /5-minute tour/i, /first interactive/i, /^faq$/i];
const LANDMARK_ORDER = ['index', 'starmap', 'chronicle', 'places', 'genealogy'] as const;

const run = (id: string, args?: unknown) =>
  void commandRegistry.execute(id, args).catch((err) => console.error(`[cloud-home] ${id} failed:`, err));
const open = (slug: string, title: string) => void openCloudDoc(slug, title).catch(() => {});
const openAuthor = (handle: string) => isValidHandle(handle) && useAppStore.getState().addAuthorTab(handle);
const galaxyName = (g: GalaxyEntry) => g.display_name || `@${g.handle}`;
const spaced = (name: string) => name.replace(/-/g, ' ');

/** The day's picks: featured documents of the language, topped up by its character galaxies' star maps. */
export function picksPool(universe: UniverseRecord, lang: string | null): UniverseDoc[] {
  if (!lang) return universe.featured;
  const own = universe.featured.filter((d) => d.lang === lang);
  if (own.length >= 4) return own;
  const substitutes: UniverseDoc[] = universe.galaxies
    .filter((g) => g.lang === lang && g.domain === 'characters' && g.landmarks?.starmap)
    .map((g) => ({
      slug: g.landmarks!.starmap!.slug,
      title: g.landmarks!.starmap!.title,
      handle: g.handle,
      category: g.constellations[0]?.name ?? null,
      tags: [],
      excerpt: g.bio ?? '',
      published_at: g.latest_at ?? '',
      lang: g.lang,
    }));
  const pool = [...own, ...substitutes];
  return pool.length ? pool : universe.featured;
}

/** The guides of the "learn" domain: the known titles first, then others, four in all. */
export function chooseGuides(docs: { slug: string; title: string }[]): { slug: string; title: string }[] {
  const chosen: { slug: string; title: string }[] = [];
  for (const pattern of GUIDE_TITLE_PATTERNS) {
    const doc = docs.find((d) => pattern.test(d.title) && !chosen.includes(d));
    if (doc) chosen.push(doc);
  }
  for (const doc of docs) {
    if (chosen.length >= 4) break;
    if (!chosen.includes(doc)) chosen.push(doc);
  }
  return chosen.slice(0, 4);
}

function SectionHeading({
  icon,
  title,
  hint,
  action,
}: {
  icon: ReactNode;
  title: string;
  hint?: string;
  action?: ReactNode;
}) {
  return (
    <div className="kova-cloud-heading">
      <h2>
        {icon}
        {title}
      </h2>
      {hint ? <span className="kova-muted">{hint}</span> : null}
      {action ? <span className="kova-cloud-heading-action">{action}</span> : null}
    </div>
  );
}

function DocButton({ slug, title, icon, sub }: { slug: string; title: string; icon?: ReactNode; sub?: string }) {
  return (
    <button type="button" className="kova-cloud-doc-btn" title={publicAddress(slug)} onClick={() => open(slug, title)}>
      {icon ?? <Globe size={13} aria-hidden />}
      <span className="kova-ellipsis">{title}</span>
      {sub ? <span className="kova-muted">{sub}</span> : null}
    </button>
  );
}

function FeaturedDocCard({
  doc,
  chip,
  galaxy,
  texts,
}: {
  doc: UniverseDoc;
  chip?: string;
  galaxy?: string;
  texts: UiTexts;
}) {
  const excerpt = cleanExcerpt(doc.excerpt);
  const category = doc.category ?? '';
  const showCategory = category && !(chip && category.toLowerCase().startsWith(chip.toLowerCase()));
  return (
    <div className="kova-cloud-card kova-cloud-featured">
      <button
        type="button"
        title={publicAddress(doc.slug)}
        aria-label={`${doc.title} — ${publicAddress(doc.slug)}`}
        onClick={() => open(doc.slug, doc.title)}
      >
        <span className="kova-cloud-badges">
          {chip ? <span className="kova-cloud-badge">{chip}</span> : null}
          {showCategory ? <span className="kova-cloud-badge">{category}</span> : null}
        </span>
        <strong className="kova-cloud-clamp2">{doc.title}</strong>
        {excerpt ? (
          <span className="kova-cloud-clamp3 kova-muted">{excerpt}</span>
        ) : galaxy ? (
          <span className="kova-muted">
            {chip ? `${chip} · ` : ''}
            {texts.from(galaxy)}
          </span>
        ) : null}
      </button>
      <button type="button" className="kova-link" title={`@${doc.handle}`} onClick={() => openAuthor(doc.handle)}>
        @{doc.handle}
      </button>
    </div>
  );
}

function GalaxyCard({ galaxy, texts }: { galaxy: GalaxyEntry; texts: UiTexts }) {
  const character = galaxy.domain === 'characters';
  const counts = character
    ? [
        galaxy.people ? texts.people(galaxy.people) : texts.stars(galaxy.stars),
        galaxy.groups ? texts.groups(galaxy.groups) : null,
      ]
    : [
        galaxy.domain === 'shelf' ? texts.books(galaxy.stars) : texts.documents(galaxy.stars),
        galaxy.constellations.length > 1 ? texts.constellationsN(galaxy.constellations.length) : null,
      ];
  const enterLabel = galaxy.domain === 'shelf' ? texts.browseShelf : texts.openGalaxy;
  const book = galaxy.landmarks?.book;
  return (
    <div className="kova-cloud-card">
      <div className="kova-cloud-card-top">
        <button type="button" className="kova-cloud-galaxy-name" onClick={() => openAuthor(galaxy.handle)}>
          {galaxyName(galaxy)}
        </button>
        {character && book ? (
          <CardIconButton
            icon={<BookOpen size={15} />}
            label={`${texts.readBook} — ${book.title}`}
            action={() => open(book.slug, book.title)}
          />
        ) : null}
        <CardIconButton
          icon={<Orbit size={15} />}
          label={`${enterLabel} — @${galaxy.handle}`}
          action={() => openAuthor(galaxy.handle)}
        />
      </div>
      <div className="kova-muted">{[...counts.filter(Boolean), `@${galaxy.handle}`].join(' · ')}</div>
      <p className="kova-cloud-clamp2">
        {galaxy.bio ||
          (character
            ? ''
            : galaxy.constellations
                .slice(0, 3)
                .map((c) => spaced(c.name))
                .join(' · '))}
      </p>
      {character ? (
        <div className="kova-cloud-pills">
          {LANDMARK_ORDER.filter((key) => galaxy.landmarks?.[key]).map((key) => {
            const landmark = galaxy.landmarks![key] as Landmark;
            return (
              <button
                key={key}
                type="button"
                className="kova-cloud-pill-btn"
                title={landmark.title}
                aria-label={`${texts.landmarks[key]} — ${landmark.title}`}
                onClick={() => open(landmark.slug, landmark.title)}
              >
                {texts.landmarks[key]}
              </button>
            );
          })}
        </div>
      ) : (
        (galaxy.sample ?? []).map((d) => <DocButton key={d.slug} slug={d.slug} title={d.title} />)
      )}
    </div>
  );
}

function CardIconButton({ icon, label, action }: { icon: ReactNode; label: string; action(): void }) {
  return (
    <button type="button" className="kova-icon-btn" title={label} aria-label={label} onClick={action}>
      {icon}
    </button>
  );
}

const DOMAIN_ICONS: Record<Domain, ReactNode> = {
  characters: <Users size={13} aria-hidden />,
  shelf: <BookOpen size={13} aria-hidden />,
  knowledge: <Orbit size={13} aria-hidden />,
  papers: <Orbit size={13} aria-hidden />,
  learn: <Telescope size={13} aria-hidden />,
};

export function CloudHomePage({ active }: { active: boolean }) {
  const lang = useSyncExternalStore(subscribeReaderLang, readerLang);
  const contentLang = lang === 'all' ? null : lang;
  const otherLang = contentLang === 'zh' ? 'en' : 'zh';
  const texts = UI[uiLang()];
  const starMap3d = useAppStore((s) => s.starMap3d);
  const noWebGL = useMemo(() => !webglAvailable(), []);
  const threeD = starMap3d && !noWebGL;

  const [universe, setUniverse] = useState<UniverseRecord | null>(peekUniverse());
  const [fetchFailed, setFetchFailed] = useState(false);
  const [heroPath, setHeroPath] = useState<string | null>(null);
  const [heroFailed, setHeroFailed] = useState(false);
  const [heroVisible, setHeroVisible] = useState(false);
  const [retryCount, setRetryCount] = useState(0);
  const [shuffleCount, setShuffleCount] = useState(0);
  const [searchText, setSearchText] = useState('');
  const [submittedQuery, setSubmittedQuery] = useState<string | null>(null);
  const [guideDocs, setGuideDocs] = useState<{ slug: string; title: string }[] | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [langMenuOpen, setLangMenuOpen] = useState(false);
  const [continueList, setContinueList] = useState(() => continueReadingList(4));
  const page = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    installOpenListener();
    setFetchFailed(false);
    setHeroFailed(false);
    fetchUniverse({ force: retryCount > 0 }).then(
      (reply) => {
        if (!live) return;
        setUniverse(reply);
        if (!threeD) {
          setHeroPath(null);
          return;
        }
        buildUniverseStarmapHtml(reply, { embed: true, lang: contentLang ?? undefined }).then(
          (path) => live && setHeroPath(path),
          () => live && setHeroFailed(true),
        );
      },
      (err: unknown) => {
        if (!live) return;
        console.error('[cloud-home] universe fetch failed:', err instanceof Error ? err.message : err);
        setFetchFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [retryCount, contentLang, threeD]);

  useEffect(() => {
    setHeroVisible(false);
    if (!heroPath) return;
    const timer = setTimeout(() => setHeroVisible(true), 4000);
    return () => clearTimeout(timer);
  }, [heroPath, contentLang]);

  useEffect(() => {
    if (active) setContinueList(continueReadingList(4));
  }, [active, retryCount]);

  // Guides: the documents of the "learn" galaxies, in handle order.
  useEffect(() => {
    if (!universe) return;
    let live = true;
    const handles = universe.galaxies
      .filter((g) => g.domain === 'learn' && isValidHandle(g.handle))
      .map((g) => g.handle);
    if (!handles.length) return;
    Promise.all(
      handles.map((h) =>
        shellFetch(`${CLOUD_BASE}/api/authors/${encodeURIComponent(h)}`)
          .then(async (r) => {
            if (!r.ok) {
              r.discard();
              return [];
            }
            const body = (await r.json()) as { docs?: { slug: string; title: string }[] };
            return body.docs ?? [];
          })
          .catch(() => []),
      ),
    ).then((lists) => live && setGuideDocs(lists.flat()));
    return () => {
      live = false;
    };
  }, [universe]);

  // Section navigation, retried while the section is not there yet.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onGoto = (event: Event) => {
      const section = (event as CustomEvent<{ section?: unknown }>).detail?.section;
      if (typeof section !== 'string' || !section) return;
      if (timer) clearTimeout(timer);
      if (section === 'top') {
        page.current?.scrollTo({ top: 0 });
        return;
      }
      let tries = 0;
      const look = () => {
        const target = document.getElementById(`cloud-${section}`);
        if (target) target.scrollIntoView({ block: 'start' });
        else if (tries++ < 20) timer = setTimeout(look, 150);
      };
      look();
    };
    window.addEventListener(HOME_GOTO_EVENT, onGoto);
    return () => {
      window.removeEventListener(HOME_GOTO_EVENT, onGoto);
      if (timer) clearTimeout(timer);
    };
  }, []);

  const domains = universe ? domainByHandle(universe) : new Map<string, string>();
  const picks = universe ? dailyRotation(picksPool(universe, contentLang), 4, shuffleCount) : [];
  const latestOwn = universe ? universe.latest.filter((d) => !contentLang || d.lang === contentLang) : [];
  const newest = (latestOwn.length ? latestOwn : (universe?.latest ?? [])).slice(0, 8);
  const byHandle = new Map((universe?.galaxies ?? []).map((g) => [g.handle, g]));

  const domainSection = (domain: Domain) => {
    const all = (universe?.galaxies ?? []).filter((g) => g.domain === domain);
    if (!all.length) return null;
    const showAll = !contentLang || expanded.has(domain);
    const shown = showAll ? all : all.filter((g) => g.lang === contentLang);
    const hidden = all.length - shown.length;
    const starSum = shown.reduce((n, g) => n + (g.stars || 0), 0);
    const shownHandles = new Set(shown.map((g) => g.handle));
    const series =
      domain === 'characters'
        ? (universe?.series ?? []).filter((s) => s.handles.filter((h) => shownHandles.has(h)).length >= 2)
        : [];
    const toggle = (on: boolean) =>
      setExpanded((old) => {
        const next = new Set(old);
        if (on) next.add(domain);
        else next.delete(domain);
        return next;
      });
    const firstShown = shown[0];
    const guides = guideDocs ? chooseGuides(guideDocs) : (firstShown?.sample ?? []);
    return (
      <section key={domain} id={`cloud-${domain}`}>
        <SectionHeading
          icon={DOMAIN_ICONS[domain]}
          title={texts.domainTitle[domain]}
          hint={shown.length ? texts.sectionHint(shown.length, starSum) : undefined}
        />
        <p className="kova-muted">{texts.domainBlurb[domain]}</p>
        {series.map((s) => (
          <div key={s.id} className="kova-cloud-card">
            <strong>{s.title}</strong>
            <p className="kova-muted">{uiLang() === 'zh' && s.blurb_zh ? s.blurb_zh : s.blurb}</p>
            <div className="kova-cloud-pills">
              {s.handles.map((h, i) => (
                <span key={h}>
                  {i > 0 ? ' → ' : null}
                  <button type="button" className="kova-cloud-pill-btn" onClick={() => openAuthor(h)}>
                    {byHandle.get(h) && byHandle.get(h)!.domain === domain ? galaxyName(byHandle.get(h)!) : `@${h}`}
                  </button>
                </span>
              ))}
            </div>
          </div>
        ))}
        {domain === 'papers' ? (
          <div className="kova-cloud-pills">
            {shown.map((g) => (
              <button
                key={g.handle}
                type="button"
                className="kova-cloud-pill-btn"
                title={g.bio || `@${g.handle}`}
                aria-label={`${g.display_name || g.handle} — @${g.handle}`}
                onClick={() => openAuthor(g.handle)}
              >
                {galaxyName(g)} <span className="kova-muted">{fmt(g.stars)}</span>
              </button>
            ))}
          </div>
        ) : domain === 'learn' ? (
          <div className="kova-cloud-grid">
            {guides.map((d) => (
              <DocButton key={d.slug} slug={d.slug} title={d.title} icon={<Telescope size={13} aria-hidden />} />
            ))}
            {shown.map((g) => (
              <button key={g.handle} type="button" className="kova-cloud-doc-btn" onClick={() => openAuthor(g.handle)}>
                <Orbit size={13} aria-hidden /> {texts.allGuides(g.stars, galaxyName(g))}
              </button>
            ))}
          </div>
        ) : (
          <div className="kova-cloud-grid">
            {shown.map((g) => (
              <GalaxyCard key={g.handle} galaxy={g} texts={texts} />
            ))}
          </div>
        )}
        {contentLang && hidden > 0 ? (
          <button type="button" className="kova-link" onClick={() => toggle(true)}>
            {texts.moreIn(hidden, otherLang)}
          </button>
        ) : null}
        {contentLang && expanded.has(domain) && all.some((g) => g.lang !== contentLang) ? (
          <button type="button" className="kova-link" onClick={() => toggle(false)}>
            {texts.showFewer}
          </button>
        ) : null}
      </section>
    );
  };

  const failed = fetchFailed || heroFailed;
  return (
    <div ref={page} className="kova-cloud-page kova-cloud-home">
      <div className="kova-cloud-hero">
        {threeD && heroPath ? (
          <iframe
            key={`${heroPath}:${contentLang ?? 'all'}`}
            title="Kova Cloud — the universe"
            src={`asset://localhost/${encodeURIComponent(heroPath)}`}
            sandbox={LOCAL_PAGE_SANDBOX}
            style={{ opacity: heroVisible ? 1 : 0 }}
            onLoad={() => setHeroVisible(true)}
          />
        ) : null}
        {!threeD ? (
          <div className="kova-cloud-hero-note">{noWebGL ? texts.map3dUnsupported : texts.map3dOff}</div>
        ) : null}
        {threeD && !heroPath && failed ? (
          <div className="kova-cloud-hero-error">
            {fetchFailed ? texts.unreachable() : texts.mapFailed}
            <button type="button" className="kova-cloud-chart-btn" onClick={() => setRetryCount((n) => n + 1)}>
              {texts.retry}
            </button>
          </div>
        ) : null}
        {threeD && !failed && (!heroPath || !heroVisible) ? (
          <div className="kova-cloud-hero-spinner">
            <span className="kova-cloud-spinner" aria-hidden /> {texts.charting}
          </div>
        ) : null}
        <div className="kova-cloud-title-card">
          <div className="kova-cloud-label">
            <Telescope size={12} aria-hidden /> Kova Cloud
          </div>
          <h1>{texts.title}</h1>
          <p>{texts.blurb}</p>
          {universe ? <p className="kova-cloud-stats">{texts.stats(universe.totals)}</p> : null}
        </div>
        {threeD && heroPath ? <div className="kova-cloud-hint">{texts.hint}</div> : null}
        <div className="kova-cloud-hero-controls">
          <button
            type="button"
            className="kova-cloud-chart-btn"
            aria-pressed={starMap3d}
            disabled={noWebGL}
            title={noWebGL ? texts.map3dUnsupported : texts.map3d}
            aria-label={`${texts.map3d}${starMap3d ? ' — on' : ' — off'}`}
            onClick={() => useAppStore.getState().setStarMap3d(!starMap3d)}
          >
            <Orbit size={13} aria-hidden /> {texts.map3d}
          </button>
          <span className="kova-cloud-lang">
            <button
              type="button"
              className="kova-cloud-chart-btn"
              title={texts.langTitle}
              aria-label={`${texts.langTitle}: ${texts.langName[lang]}`}
              onClick={() => setLangMenuOpen((o) => !o)}
            >
              <Languages size={13} aria-hidden /> {texts.langName[lang]} <ChevronDown size={12} aria-hidden />
            </button>
            {langMenuOpen ? (
              <>
                <div className="kova-cloud-menu-layer" onClick={() => setLangMenuOpen(false)} />
                <div
                  className="kova-cloud-menu"
                  role="listbox"
                  tabIndex={-1}
                  onKeyDown={(e) => e.key === 'Escape' && setLangMenuOpen(false)}
                >
                  {(['zh', 'en', 'all'] as ReaderLang[]).map((option) => (
                    <button
                      key={option}
                      type="button"
                      role="option"
                      aria-selected={option === lang}
                      onClick={() => {
                        setReaderLang(option);
                        setLangMenuOpen(false);
                      }}
                    >
                      {option === lang ? <Check size={13} aria-hidden /> : <span className="kova-cloud-check-space" />}
                      {texts.langName[option]}
                    </button>
                  ))}
                </div>
              </>
            ) : null}
          </span>
          <button
            type="button"
            className="kova-cloud-chart-btn"
            aria-label={`Full universe — ${texts.fullUniverse}`}
            onClick={() => run('kova.discover.openUniverse')}
          >
            <Expand size={13} aria-hidden /> {texts.fullUniverse}
          </button>
        </div>
      </div>
      <div className="kova-cloud-column">
        <form
          className="kova-cloud-search"
          onSubmit={(e) => {
            e.preventDefault();
            const query = searchText.trim();
            if (!query) return;
            setSubmittedQuery(query);
            run('kova.discover.search', { q: query });
          }}
        >
          <Search size={14} aria-hidden />
          <input
            value={searchText}
            placeholder={universe ? texts.searchPh(universe.totals.stars) : texts.searchPhPlain}
            onChange={(e) => setSearchText(e.currentTarget.value)}
          />
          <kbd className="kova-cloud-wide-only">Enter</kbd>
        </form>
        {submittedQuery ? <p className="kova-muted">{texts.resultsNote(submittedQuery)}</p> : null}
        {!universe ? (
          failed ? (
            <p className="kova-muted">{texts.nothingUntil()}</p>
          ) : (
            <div className="kova-cloud-grid">
              {Array.from({ length: 6 }, (_, i) => (
                <div key={i} className="kova-cloud-card kova-cloud-placeholder" />
              ))}
            </div>
          )
        ) : null}
        {continueList.length ? (
          <section id="cloud-continue">
            <SectionHeading icon={<Clock size={13} aria-hidden />} title={texts.continueReading} />
            <div className="kova-cloud-grid">
              {continueList.map((entry) => (
                <button
                  key={entry.slug}
                  type="button"
                  className="kova-cloud-card"
                  onClick={() => open(entry.slug, entry.title)}
                >
                  <Globe size={13} aria-hidden /> <strong>{entry.title}</strong>
                  <span className="kova-muted">{texts.pickUp}</span>
                </button>
              ))}
            </div>
          </section>
        ) : null}
        {universe && picks.length ? (
          <section id="cloud-start">
            <SectionHeading
              icon={<Sparkles size={13} aria-hidden />}
              title={texts.startHere}
              hint={texts.fourPicks}
              action={
                <button type="button" className="kova-link" onClick={() => setShuffleCount((n) => n + 1)}>
                  <Shuffle size={12} aria-hidden /> {texts.shuffle}
                </button>
              }
            />
            <div className="kova-cloud-grid">
              {picks.map((doc) => {
                const domain = domains.get(doc.handle) as Domain | undefined;
                const galaxy = byHandle.get(doc.handle);
                return (
                  <FeaturedDocCard
                    key={doc.slug}
                    doc={doc}
                    chip={domain && texts.chip[domain] ? texts.chip[domain] : undefined}
                    galaxy={galaxy ? galaxyName(galaxy) : undefined}
                    texts={texts}
                  />
                );
              })}
            </div>
          </section>
        ) : null}
        {universe ? DOMAIN_ORDER.map(domainSection) : null}
        {universe && newest.length ? (
          <section id="cloud-newest">
            <SectionHeading
              icon={<Globe size={13} aria-hidden />}
              title={texts.newest}
              action={
                <button
                  type="button"
                  className="kova-link"
                  onClick={() => run('kova.core.showView', { view: 'kova.discover' })}
                >
                  {texts.openFeed}
                </button>
              }
            />
            {newest.map((d) => (
              <DocButton
                key={d.slug}
                slug={d.slug}
                title={d.title}
                sub={`@${d.handle}${d.category ? ` · ${d.category}` : ''}`}
              />
            ))}
          </section>
        ) : null}
        {universe && universe.categories.length ? (
          <section id="cloud-constellations">
            <SectionHeading
              icon={<Sparkles size={13} aria-hidden />}
              title={texts.constellations}
              hint={texts.constellationsHint}
            />
            <div className="kova-cloud-pills">
              {universe.categories.map((c) => {
                const tip = `${c.count} stars in ${c.galaxies} ${c.galaxies === 1 ? 'galaxy' : 'galaxies'}`;
                return (
                  <button
                    key={c.name}
                    type="button"
                    className="kova-cloud-pill-btn kova-cloud-capitalised"
                    title={tip}
                    aria-label={`${c.name} — ${tip}`}
                    onClick={() => run('kova.discover.openCategory', { category: c.name })}
                  >
                    {spaced(c.name)} <span className="kova-muted">{fmt(c.count)}</span>
                  </button>
                );
              })}
            </div>
          </section>
        ) : null}
        {universe ? (
          <p className="kova-cloud-cta">
            {texts.cta1}{' '}
            <button
              type="button"
              className="kova-link"
              onClick={() => run('kova.core.openSettings', { page: 'cloud' })}
            >
              {texts.cta2}
            </button>
          </p>
        ) : null}
      </div>
    </div>
  );
}
