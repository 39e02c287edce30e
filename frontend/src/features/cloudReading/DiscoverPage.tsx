// The Discover view: the newest published documents page by page, the featured ones, the
// signed-in user's star-chart feed, a search over documents and authors, and the sub-pages of
// a constellation, Nearby, My star chart, an author and a book.

import { type ReactNode, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { BookOpen, ChevronLeft, Globe, Search, Sparkles, Star, Telescope, X } from 'lucide-react';
import { commandRegistry } from '../../core/registries/registries';
import { CLOUD_SITE_HOST } from '../../core/host/cloudConfig';
import { cloudAccessToken, openCloudDoc } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { CloudError, cloudApi, myFeed, type ChartFeedRow, type ChartReply, type NearbyReply } from './cloudApi';
import { cloudSlugOfPath, publicAddress } from './cloudDocs';
import {
  type AuthorReply,
  type CollectionReply,
  discoverCache,
  discoverMode,
  type FeedDoc,
  fetchCollection,
  pendingDiscoverSearch,
} from './discoverState';
import { cloudPublicGet } from './publicReads';
import { AuthorChartButton, REFRESH_EVENT } from './starCharting';

type Status = 'loading' | 'ready' | 'error';
type Personal<T> = T | null | 'signedout' | 'error';

const q = encodeURIComponent;
const CHART_PAGE = 10;
const MIDDLE_DOT = '\u00b7';
const categorySub = (category?: string) => (category ? `${MIDDLE_DOT} ${category}` : undefined);

const run = (id: string, args?: unknown) =>
  void commandRegistry.execute(id, args).catch((err) => console.error(`[discover] ${id} failed:`, err));
const open = (slug: string, title: string) =>
  void openCloudDoc(slug, title).catch((err) => console.error('[discover] open failed:', err));

export function DiscoverDocRow(props: {
  title: string;
  sub?: string;
  author?: string;
  excerpt?: string;
  highlight?: boolean;
  onOpen(): void;
  onAuthor?(handle: string): void;
}) {
  const { title, sub, author, excerpt, onOpen, onAuthor } = props;
  return (
    <button type="button" className="kova-discover-row" data-highlight={props.highlight || undefined} onClick={onOpen}>
      <span className="kova-discover-row-title">
        <Globe size={13} aria-hidden />
        <span className="kova-ellipsis">{title}</span>
      </span>
      {excerpt ? <span className="kova-discover-excerpt">{excerpt}</span> : null}
      {author || sub ? (
        <span className="kova-discover-faint">
          {author ? (
            <span
              className="kova-discover-handle"
              role={onAuthor ? 'link' : undefined}
              onClick={
                onAuthor
                  ? (e) => {
                      e.stopPropagation();
                      onAuthor(author);
                    }
                  : undefined
              }
            >
              @{author}
            </span>
          ) : null}
          {sub ? <span> {sub}</span> : null}
        </span>
      ) : null}
    </button>
  );
}

const Line = ({ children }: { children: ReactNode }) => (
  <div className="kova-discover-faint kova-discover-line">{children}</div>
);
const Heading = ({ children }: { children: ReactNode }) => <div className="kova-discover-heading">{children}</div>;
const Back = ({ label, onClick }: { label: string; onClick(): void }) => (
  <button type="button" className="kova-discover-back" onClick={onClick}>
    <ChevronLeft size={13} aria-hidden />
    {label}
  </button>
);

type Setter<T> = (update: T | ((old: T) => T)) => void;

/** One page of a document list: set or appended, with its cursor; a failure while ready changes nothing. */
function loadDiscoverPage(
  path: string,
  after: string | null,
  append: boolean,
  setDocs: Setter<FeedDoc[]>,
  setCursor: Setter<string | null>,
  setStatus: Setter<Status>,
) {
  const reply = cloudPublicGet(`${path}${after ? `&cursor=${q(after)}` : ''}`) as Promise<{
    docs?: FeedDoc[];
    next_cursor?: string | null;
  }>;
  return reply.then(
    (page) => {
      setDocs((old) => (append ? [...old, ...(page.docs ?? [])] : (page.docs ?? [])));
      setCursor(page.next_cursor ?? null);
      setStatus('ready');
    },
    () => setStatus((s) => (s === 'ready' ? 'ready' : 'error')),
  );
}

function personalLoader<T>(
  read: () => Promise<T>,
  cache: (reply: T | null) => void,
  set: (update: (v: Personal<T>) => Personal<T>) => void,
) {
  return () =>
    read().then(
      (reply) => {
        cache(reply);
        set(() => reply);
      },
      (err) => {
        if (err instanceof CloudError && err.status === 401) {
          cache(null);
          set(() => 'signedout');
        } else set((v) => (v && typeof v === 'object' ? v : 'error'));
      },
    );
}

export function DiscoverPage() {
  const mode = useSyncExternalStore(discoverMode.subscribe, discoverMode.get);
  const activeSlug = useAppStore((s) => cloudSlugOfPath(s.tabs.find((t) => t.id === s.activeTabId)?.path));

  const [feed, setFeed] = useState<FeedDoc[]>(discoverCache.feed?.docs ?? []);
  const [cursor, setCursor] = useState<string | null>(discoverCache.feed?.cursor ?? null);
  const [status, setStatus] = useState<Status>(discoverCache.feed ? 'ready' : 'loading');
  const [featured, setFeatured] = useState<FeedDoc[] | null>(discoverCache.featured);
  const [chartItems, setChartItems] = useState<ChartFeedRow[] | null>(discoverCache.chartFeed?.items ?? null);
  const [before, setBefore] = useState<string | null>(discoverCache.chartFeed?.before ?? null);
  const [searchText, setSearchText] = useState('');
  const [results, setResults] = useState<FeedDoc[] | null>(null);
  const [authors, setAuthors] = useState<{ handle: string; display_name?: string }[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [searchFailed, setSearchFailed] = useState(false);
  const [author, setAuthor] = useState<AuthorReply | null>(null);
  const [collection, setCollection] = useState<CollectionReply | null>(null);
  const [myChart, setMyChart] = useState<Personal<ChartReply>>(discoverCache.myChart);
  const [nearby, setNearby] = useState<Personal<NearbyReply>>(discoverCache.nearby);
  const [catDocs, setCatDocs] = useState<FeedDoc[]>([]);
  const [catCursor, setCatCursor] = useState<string | null>(null);
  const [catStatus, setCatStatus] = useState<Status>('loading');
  const searchSeq = useRef(0);
  const debounce = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  const loadFeed = (after: string | null, append: boolean) =>
    loadDiscoverPage(`/api/discover?limit=20`, after, append, setFeed, setCursor, setStatus);

  const loadChartFeed = async (key: string | null, append: boolean) => {
    const token = await cloudAccessToken().catch(() => null);
    if (!token) {
      discoverCache.chartFeed = null;
      setChartItems(null);
      return;
    }
    try {
      const rows = await myFeed(CHART_PAGE, key);
      setChartItems((old) => (append && old && old.length ? [...old, ...rows] : rows));
      setBefore(rows.length === CHART_PAGE ? rows[rows.length - 1].published_at : null);
    } catch {
      // the section keeps what it has
    }
  };

  const loadMyChart = personalLoader(cloudApi.myChart, (r) => (discoverCache.myChart = r), setMyChart);
  const loadNearby = personalLoader(cloudApi.gravityNearby, (r) => (discoverCache.nearby = r), setNearby);

  const loadCategory = (category: string, after: string | null, append: boolean) =>
    loadDiscoverPage(
      `/api/discover?limit=30&category=${q(category)}`,
      after,
      append,
      setCatDocs,
      setCatCursor,
      setCatStatus,
    );

  const loadAuthor = (handle: string) => {
    (cloudPublicGet(`/api/authors/${q(handle)}`) as Promise<AuthorReply>).then(
      (reply) => {
        discoverCache.authors.set(handle, reply);
        setAuthor(reply);
        setStatus('ready');
      },
      () => setStatus((s) => (s === 'ready' ? 'ready' : 'error')),
    );
  };

  const loadCollection = (handle: string, slug: string) =>
    fetchCollection(handle, slug).then(
      (reply) => {
        discoverCache.collections.set(`${handle}/${slug}`, reply);
        setCollection(reply);
        setStatus('ready');
      },
      () => setStatus((s) => (s === 'ready' ? 'ready' : 'error')),
    );

  // Mount: the pending search, the first pages, the featured list and the refresh event.
  useEffect(() => {
    alive.current = true;
    const takeSearch = () => {
      const text = pendingDiscoverSearch.take();
      if (text !== null) setSearchText(text);
    };
    takeSearch();
    const unsubscribe = pendingDiscoverSearch.subscribe(takeSearch);
    void loadFeed(null, false);
    void loadChartFeed(null, false);
    (cloudPublicGet('/api/discover?featured=1&limit=8') as Promise<{ docs?: FeedDoc[] }>).then(
      (reply) => {
        if (alive.current && reply.docs?.length) setFeatured(reply.docs);
      },
      () => {},
    );
    const onRefresh = () => {
      setStatus('loading');
      void loadFeed(null, false);
      void loadChartFeed(null, false);
      const current = discoverMode.get();
      if (current.mode === 'mychart') void loadMyChart();
      else if (current.mode === 'nearby') void loadNearby();
      else if (current.mode === 'category') void loadCategory(current.category, null, false);
    };
    window.addEventListener(REFRESH_EVENT, onRefresh);
    return () => {
      alive.current = false;
      unsubscribe();
      window.removeEventListener(REFRESH_EVENT, onRefresh);
      if (debounce.current) clearTimeout(debounce.current);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Every setting of the mode (an equal one too) reloads its page.
  useEffect(() => {
    const enter = () => {
      const m = discoverMode.get();
      if (m.mode === 'mychart') {
        setMyChart(discoverCache.myChart);
        void loadMyChart();
      } else if (m.mode === 'nearby') {
        setNearby(discoverCache.nearby);
        void loadNearby();
      } else if (m.mode === 'category') {
        setCatDocs([]);
        setCatCursor(null);
        setCatStatus('loading');
        void loadCategory(m.category, null, false);
      } else if (m.mode === 'author') {
        const held = discoverCache.authors.get(m.handle) ?? null;
        setAuthor(held);
        setStatus(held ? 'ready' : 'loading');
        loadAuthor(m.handle);
      } else if (m.mode === 'collection') {
        const held = discoverCache.collections.get(`${m.handle}/${m.slug}`) ?? null;
        setCollection(held);
        setStatus(held ? 'ready' : 'loading');
        void loadCollection(m.handle, m.slug);
      }
    };
    enter();
    return discoverMode.subscribe(enter);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (feed.length) discoverCache.feed = { docs: feed, cursor };
  }, [feed, cursor]);
  useEffect(() => {
    if (featured?.length) discoverCache.featured = featured;
  }, [featured]);
  useEffect(() => {
    if (chartItems?.length) discoverCache.chartFeed = { items: chartItems, before };
  }, [chartItems, before]);

  // Search, 300 ms after the last change; only the latest query's reply is shown.
  useEffect(() => {
    if (debounce.current) clearTimeout(debounce.current);
    const query = searchText.trim();
    const seq = ++searchSeq.current;
    if (!query) {
      setResults(null);
      setAuthors(null);
      setSearching(false);
      setSearchFailed(false);
      return;
    }
    setSearching(true);
    debounce.current = setTimeout(() => {
      (cloudPublicGet(`/api/search?q=${q(query)}`) as Promise<{ results?: FeedDoc[]; authors?: typeof authors }>).then(
        (reply) => {
          if (seq !== searchSeq.current) return;
          setResults(reply.results ?? []);
          setAuthors(reply.authors ?? []);
          setSearching(false);
          setSearchFailed(false);
        },
        () => {
          if (seq !== searchSeq.current) return;
          setResults([]);
          setAuthors([]);
          setSearching(false);
          setSearchFailed(true);
        },
      );
    }, 300);
  }, [searchText]);

  const openAuthor = (handle: string) => {
    setSearchText('');
    run('kova.discover.openAuthor', { handle });
  };
  const toFeed = () => discoverMode.set({ mode: 'feed' });

  const docRow = (d: FeedDoc, withExcerpt: boolean) => (
    <DiscoverDocRow
      key={d.slug}
      title={d.title}
      author={d.handle}
      sub={categorySub(d.category)}
      excerpt={withExcerpt ? d.excerpt : undefined}
      onOpen={() => open(d.slug, d.title)}
      onAuthor={openAuthor}
    />
  );

  const galaxyButton = (g: { handle: string; display_name?: string }, icon: ReactNode) => (
    <button key={g.handle} type="button" className="kova-discover-galaxy" onClick={() => openAuthor(g.handle)}>
      {icon}
      <span className="kova-ellipsis">{g.display_name || `@${g.handle}`}</span>
      {g.display_name ? <span className="kova-discover-faint">@{g.handle}</span> : null}
    </button>
  );

  let body: ReactNode;
  if (mode.mode === 'category') {
    body = (
      <>
        <Back label=" Discover" onClick={toFeed} />
        <div className="kova-discover-title">
          <Sparkles size={14} aria-hidden />
          <span className="kova-ellipsis">{mode.category}</span>
          <span className="kova-discover-label">constellation</span>
        </div>
        {catStatus === 'loading' && catDocs.length === 0 ? <Line>Loading…</Line> : null}
        {catStatus === 'error' ? (
          <Line>
            Can’t load this constellation right now.{' '}
            <button
              type="button"
              className="kova-link"
              onClick={() => {
                setCatStatus('loading');
                void loadCategory(mode.category, null, false);
              }}
            >
              Retry
            </button>
          </Line>
        ) : null}
        {catStatus === 'ready' && catDocs.length === 0 ? <Line>Nothing came back for this constellation.</Line> : null}
        {catDocs.map((d) => docRow({ ...d, category: undefined }, true))}
        {catCursor && catStatus === 'ready' ? (
          <button
            type="button"
            className="kova-discover-more"
            onClick={() => void loadCategory(mode.category, catCursor, true)}
          >
            Load more
          </button>
        ) : null}
      </>
    );
  } else if (mode.mode === 'nearby') {
    body = (
      <>
        <Back label=" Discover" onClick={toFeed} />
        <div className="kova-discover-title">
          <Sparkles size={14} aria-hidden />
          Nearby
        </div>
        {nearby === null ? <Line>Loading…</Line> : null}
        {nearby === 'signedout' ? <Line>Sign in (Settings → Cloud) to feel your gravity.</Line> : null}
        {nearby === 'error' ? <Line>Can’t load Nearby right now.</Line> : null}
        {nearby && typeof nearby === 'object' ? (
          <>
            {nearby.empty ? (
              <Line>
                Your gravity field is still forming — tag your Zeph notes, chart a few stars, or plant a seed in
                Settings → Cloud → Gravity Field.
              </Line>
            ) : nearby.stars.length === 0 ? (
              <Line>Nothing new within your gravity yet — it grows as more stars are published.</Line>
            ) : null}
            {nearby.stars.map((s) => (
              <DiscoverDocRow
                key={s.slug}
                title={s.title}
                author={s.handle}
                sub={categorySub(s.topic)}
                onOpen={() => open(s.slug, s.title)}
                onAuthor={openAuthor}
              />
            ))}
            {nearby.galaxies.length ? <Heading>Nearby galaxies</Heading> : null}
            {nearby.galaxies.map((g) => (
              <button
                key={g.handle}
                type="button"
                className="kova-discover-galaxy"
                onClick={() => openAuthor(g.handle)}
              >
                <Globe size={13} aria-hidden />
                <span className="kova-ellipsis">{g.author}</span>
                <span className="kova-discover-faint">
                  @{g.handle}
                  {g.topic ? ` ${MIDDLE_DOT} ${g.topic}` : ''}
                </span>
              </button>
            ))}
          </>
        ) : null}
      </>
    );
  } else if (mode.mode === 'mychart') {
    body = (
      <>
        <Back label=" Discover" onClick={toFeed} />
        <div className="kova-discover-title">
          <Star size={14} aria-hidden />
          My star chart
        </div>
        {myChart === null ? <Line>Loading…</Line> : null}
        {myChart === 'signedout' ? <Line>Sign in (Settings → Cloud) to build your star chart.</Line> : null}
        {myChart === 'error' ? <Line>Can’t load your star chart.</Line> : null}
        {myChart && typeof myChart === 'object' ? (
          <>
            {myChart.galaxies.length === 0 && myChart.stars.length === 0 ? (
              <Line>Your star chart is empty — chart a galaxy or a star as you read.</Line>
            ) : null}
            {myChart.galaxies.length ? <Heading>Galaxies</Heading> : null}
            {myChart.galaxies.map((g) => galaxyButton(g, <Sparkles size={13} aria-hidden />))}
            {myChart.stars.length ? <Heading>Stars</Heading> : null}
            {myChart.stars.map((s) => (
              <DiscoverDocRow
                key={s.slug}
                title={s.title}
                author={s.author_handle}
                sub={categorySub(s.category)}
                onOpen={() => open(s.slug, s.title)}
                onAuthor={openAuthor}
              />
            ))}
          </>
        ) : null}
      </>
    );
  } else if (mode.mode === 'collection') {
    body = (
      <>
        <Back label={` @${mode.handle}`} onClick={() => discoverMode.set({ mode: 'author', handle: mode.handle })} />
        {status === 'loading' ? <Line>Loading…</Line> : null}
        {status === 'error' ? <Line>Can’t load this book.</Line> : null}
        {collection ? (
          <>
            <div className="kova-discover-title">
              <BookOpen size={14} aria-hidden />
              <span className="kova-ellipsis">{collection.title}</span>
            </div>
            {collection.chapters.length === 0 ? <Line>No published chapters.</Line> : null}
            {collection.chapters.map((c, i) => (
              <button
                key={c.slug}
                type="button"
                className="kova-discover-chapter"
                data-highlight={c.slug === activeSlug || undefined}
                onClick={() => open(c.slug, c.title)}
              >
                <span className="kova-discover-faint kova-discover-number">{i + 1}</span>
                <span className="kova-ellipsis">{c.title}</span>
              </button>
            ))}
          </>
        ) : null}
      </>
    );
  } else if (mode.mode === 'author') {
    const groups = new Map<string, NonNullable<AuthorReply['docs']>>();
    for (const d of author?.docs ?? []) {
      const key = d.category || 'Uncategorized';
      groups.set(key, [...(groups.get(key) ?? []), d]);
    }
    body = (
      <>
        <Back label=" Discover" onClick={toFeed} />
        {status === 'loading' ? <Line>Loading…</Line> : null}
        {status === 'error' ? <Line>Can’t load this author.</Line> : null}
        {author ? (
          <>
            <div className="kova-discover-author">
              <div className="kova-discover-title">{author.display_name || `@${author.handle}`}</div>
              <div className="kova-discover-faint">@{author.handle}</div>
              {author.bio ? <p className="kova-discover-bio">{author.bio}</p> : null}
              <div className="kova-discover-actions">
                <AuthorChartButton handle={author.handle} />
                <button
                  type="button"
                  className="kova-cloud-chart-btn"
                  onClick={() => run('kova.discover.openStarmap', { handle: author.handle })}
                >
                  <Sparkles size={13} aria-hidden /> Star map
                </button>
              </div>
            </div>
            {author.collections?.length ? <Heading>Books</Heading> : null}
            {author.collections?.map((c) => (
              <button
                key={c.slug}
                type="button"
                className="kova-discover-galaxy"
                onClick={() => run('kova.discover.openCollection', { handle: author.handle, slug: c.slug })}
              >
                <BookOpen size={13} aria-hidden />
                <span className="kova-ellipsis">{c.title}</span>
                <span className="kova-discover-faint">{c.chapters}</span>
              </button>
            ))}
            {[...groups].map(([category, docs]) => (
              <div key={category}>
                <Heading>{category}</Heading>
                {docs.map((d) => (
                  <DiscoverDocRow
                    key={d.slug}
                    title={d.title}
                    sub={publicAddress(d.slug)}
                    onOpen={() => open(d.slug, d.title)}
                  />
                ))}
              </div>
            ))}
          </>
        ) : null}
      </>
    );
  } else {
    const query = searchText.trim();
    const showFeatured = !query && Boolean(featured?.length);
    const showChart = !query && Boolean(chartItems?.length);
    body = (
      <>
        <div className="kova-discover-sticky">
          <button
            type="button"
            className="kova-discover-home"
            title="Open Kova Cloud — the whole universe on one page"
            onClick={() => run('kova.discover.home')}
          >
            <Telescope size={14} aria-hidden />
            <span>Kova Cloud</span>
            <span className="kova-discover-label">universe</span>
          </button>
          <label className="kova-discover-search">
            <Search size={13} aria-hidden />
            <input
              value={searchText}
              placeholder="Search Kova Cloud…"
              onChange={(e) => setSearchText(e.currentTarget.value)}
            />
            {searchText ? (
              <button
                type="button"
                aria-label="Clear search"
                className="kova-icon-btn"
                onClick={() => setSearchText('')}
              >
                <X size={12} aria-hidden />
              </button>
            ) : null}
          </label>
        </div>
        {query ? (
          <>
            {searching ? (
              <Line>
                <span className="kova-discover-pulse">Searching…</span>
              </Line>
            ) : null}
            {!searching && searchFailed ? (
              <Line>Search isn’t reachable right now — check your connection and keep typing to retry.</Line>
            ) : null}
            {!searching && !searchFailed && results && results.length === 0 && !authors?.length ? (
              <Line>No matches for “{query}”. Try an author handle (@name) or a shorter keyword.</Line>
            ) : null}
            {authors?.length ? <Heading>Galaxies</Heading> : null}
            {authors?.map((a) => galaxyButton(a, <Sparkles size={13} aria-hidden />))}
            {authors?.length && results?.length ? <Heading>Stars</Heading> : null}
            {results?.map((d) => docRow(d, true))}
          </>
        ) : (
          <>
            {status === 'error' ? (
              <Line>
                Can’t reach {CLOUD_SITE_HOST} — check your connection.{' '}
                <button
                  type="button"
                  className="kova-link"
                  onClick={() => {
                    setStatus('loading');
                    void loadFeed(null, false);
                  }}
                >
                  Retry
                </button>
              </Line>
            ) : null}
            {status === 'loading' ? <Line>Loading…</Line> : null}
            {status === 'ready' && feed.length === 0 ? <Line>Nothing published yet.</Line> : null}
            {showFeatured ? <Heading>Featured</Heading> : null}
            {showFeatured ? featured!.map((d) => docRow(d, false)) : null}
            {showChart ? <Heading>Star chart</Heading> : null}
            {showChart
              ? chartItems!.map((r) => (
                  <DiscoverDocRow
                    key={r.slug}
                    title={r.title}
                    author={r.author_handle}
                    sub={categorySub(r.category)}
                    onOpen={() => open(r.slug, r.title)}
                    onAuthor={openAuthor}
                  />
                ))
              : null}
            {showChart && before ? (
              <button type="button" className="kova-discover-more" onClick={() => void loadChartFeed(before, true)}>
                Show more
              </button>
            ) : null}
            {showFeatured || showChart ? <Heading>Discover</Heading> : null}
            {feed.map((d) => docRow(d, true))}
            {cursor && status === 'ready' ? (
              <button type="button" className="kova-discover-more" onClick={() => void loadFeed(cursor, true)}>
                Load more
              </button>
            ) : null}
          </>
        )}
      </>
    );
  }
  return <div className="kova-discover">{body}</div>;
}
