// An author's page: the galaxy as an embedded star map, the author's name, counts, chart
// button and bio, the books, and every published document grouped by category.

import { useEffect, useState } from 'react';
import { BookOpen, Expand, Globe, Link } from 'lucide-react';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { LOCAL_PAGE_SANDBOX } from '../../core/host/ownFrames';
import { invokePlugin } from '../../core/channel/ipc';
import { shellFetch } from '../../core/channel/shellFetch';
import { commandRegistry } from '../../core/registries/registries';
import type { TabViewProps } from '../../core/registries/tabKinds';
import { openCloudDoc } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { isValidHandle, publicAddress } from './cloudDocs';
import type { AuthorReply } from './discoverState';
import { AuthorChartButton } from './starCharting';
import { buildAuthorStarmapHtml, installOpenListener } from './starmaps';

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;
const run = (id: string, args?: unknown) =>
  void commandRegistry.execute(id, args).catch((err) => console.error(`[discover] ${id} failed:`, err));

export function groupByCategory<T extends { category?: string | null }>(docs: T[]): [string, T[]][] {
  const groups = new Map<string, T[]>();
  for (const doc of docs) {
    const key = doc.category || 'Uncategorized';
    groups.set(key, [...(groups.get(key) ?? []), doc]);
  }
  return [...groups];
}

export function AuthorGalaxyPage({ handle }: { handle: string; active: boolean }) {
  const starMap3d = useAppStore((s) => s.starMap3d);
  const [author, setAuthor] = useState<AuthorReply | null>(null);
  const [heroPath, setHeroPath] = useState<string | null>(null);
  const [authorFailed, setAuthorFailed] = useState(false);
  const [heroFailed, setHeroFailed] = useState(false);
  const [retryCount, setRetryCount] = useState(0);

  useEffect(() => {
    let live = true;
    installOpenListener();
    setAuthorFailed(false);
    setHeroFailed(false);
    // The handle comes from the tab's path: only a well-formed one goes into a request path.
    if (!isValidHandle(handle)) {
      setAuthorFailed(true);
      setHeroFailed(true);
      setHeroPath(null);
      return;
    }
    shellFetch(`${CLOUD_BASE}/api/authors/${encodeURIComponent(handle)}`)
      .then(async (reply) => {
        if (!reply.ok) {
          reply.discard();
          throw new Error(String(reply.status));
        }
        const body = (await reply.json()) as AuthorReply;
        if (live) setAuthor(body);
      })
      .catch(() => {
        if (live) setAuthorFailed(true);
      });
    if (starMap3d) {
      buildAuthorStarmapHtml(handle, { embed: true }).then(
        (path) => live && setHeroPath(path),
        () => live && setHeroFailed(true),
      );
    } else setHeroPath(null);
    return () => {
      live = false;
    };
  }, [handle, retryCount, starMap3d]);

  const docs = author?.docs ?? [];
  const groups = groupByCategory(docs);
  const share = `${CLOUD_BASE}/@${handle}`;
  return (
    <div className="kova-cloud-page kova-author-page">
      <div className="kova-author-hero">
        {starMap3d && heroPath ? (
          <iframe
            title={`galaxy of @${handle}`}
            src={`asset://localhost/${encodeURIComponent(heroPath)}`}
            sandbox={LOCAL_PAGE_SANDBOX}
          />
        ) : starMap3d ? (
          <div className="kova-cloud-hero-line">
            {authorFailed || heroFailed ? `Can’t reach @${handle}’s galaxy.` : `Charting @${handle}’s galaxy…`}
            {authorFailed || heroFailed ? (
              <button type="button" className="kova-cloud-chart-btn" onClick={() => setRetryCount((n) => n + 1)}>
                Retry
              </button>
            ) : null}
          </div>
        ) : (
          <div className="kova-cloud-hero-line">
            3D galaxy view is off.
            <button
              type="button"
              className="kova-cloud-chart-btn"
              onClick={() => useAppStore.getState().setStarMap3d(true)}
            >
              Turn on 3D maps
            </button>
          </div>
        )}
        <div className="kova-cloud-hero-controls">
          <button
            type="button"
            className="kova-cloud-chart-btn"
            title={`Copy link — ${share}`}
            onClick={() => void invokePlugin('clipboard-manager', 'write_text', { text: share }).catch(() => {})}
          >
            <Link size={13} aria-hidden /> Share
          </button>
          <button
            type="button"
            className="kova-cloud-chart-btn"
            title={`Open @${handle}’s full galaxy`}
            onClick={() => run('kova.discover.openStarmap', { handle })}
          >
            <Expand size={13} aria-hidden /> Full galaxy
          </button>
        </div>
      </div>
      <div className="kova-cloud-column">
        <h1>{author?.display_name || `@${handle}`}</h1>
        <div className="kova-muted">
          {author?.display_name ? `@${handle} · ` : null}
          {author ? `${plural(docs.length, 'star')} · ${plural(groups.length, 'constellation')}` : null}
        </div>
        {isValidHandle(handle) ? <AuthorChartButton handle={handle} /> : null}
        {author?.bio ? <p>{author.bio}</p> : null}
        {author?.collections?.length ? (
          <section>
            <h3>
              <BookOpen size={14} aria-hidden /> Books
            </h3>
            {author.collections.map((c) => (
              <button
                key={c.slug}
                type="button"
                className="kova-cloud-doc-btn"
                onClick={() => run('kova.discover.openCollection', { handle, slug: c.slug })}
              >
                <BookOpen size={13} aria-hidden /> {c.title}
                <span className="kova-muted">{plural(c.chapters, 'chapter')}</span>
              </button>
            ))}
          </section>
        ) : null}
        {groups.map(([category, list]) => (
          <section key={category}>
            <h4 className="kova-muted">{category}</h4>
            {list.map((d) => (
              <button
                key={d.slug}
                type="button"
                className="kova-cloud-doc-btn"
                title={publicAddress(d.slug)}
                onClick={() => void openCloudDoc(d.slug, d.title).catch(() => {})}
              >
                <Globe size={13} aria-hidden /> {d.title}
              </button>
            ))}
          </section>
        ))}
        {author && docs.length === 0 ? (
          <p className="kova-muted">Nothing published yet — this galaxy is still forming.</p>
        ) : null}
      </div>
    </div>
  );
}

export function AuthorTabView({ tab, active }: TabViewProps) {
  return <AuthorGalaxyPage handle={tab.path.slice('kova-author://'.length)} active={active} />;
}
