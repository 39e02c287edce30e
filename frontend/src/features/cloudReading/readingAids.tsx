// What a cloud document adds to reading: the byline (author, star chart, copy link, save a
// copy) and the keeper of the reading position. Both do nothing for local documents.

import { useCallback, useEffect, useRef, useState } from 'react';
import { Download, EllipsisVertical, Globe, Link, Star } from 'lucide-react';
import { commandRegistry } from '../../core/registries/registries';
import { cloudAccessToken } from '../../core/seams';
import { isRestoringScroll, restoreScroll } from '../../core/host/scrollRestore';
import { useAppStore, useMobileUiStore } from '../../core/store/appStore';
import { cloudApi } from './cloudApi';
import { cloudSlugOfPath, handleForSlug, LOADING_PLACEHOLDER } from './cloudDocs';
import { readPositions, saveReadPosition } from './readingPositions';
import { REFRESH_EVENT, toggleStarChart } from './starCharting';

const run = (id: string, args?: unknown) =>
  void commandRegistry.execute(id, args).catch((err) => console.error(`[discover] ${id} failed:`, err));

/** Whether the document is in the user's star chart, and the toggle (one at a time). */
export function useStarChartState(slug: string) {
  const [charted, setCharted] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);

  useEffect(() => {
    let live = true;
    const refresh = async () => {
      const token = await cloudAccessToken().catch(() => null);
      const next = token
        ? await cloudApi.starCharted(slug).then(
            (r) => r.charted === true,
            () => false,
          )
        : false;
      if (live) setCharted(next);
    };
    void refresh();
    const onRefresh = () => void refresh();
    window.addEventListener(REFRESH_EVENT, onRefresh);
    return () => {
      live = false;
      window.removeEventListener(REFRESH_EVENT, onRefresh);
    };
  }, [slug]);

  const toggle = useCallback(async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const result = await toggleStarChart(slug);
      if (result !== 'guard') setCharted(result);
    } catch {
      // the state stays as it was
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, [slug]);

  return { charted, busy, toggle };
}

const chartTitle = (charted: boolean) => (charted ? 'Remove this star from your star chart' : 'Chart this star');

function StarChartButton({ slug }: { slug: string }) {
  const { charted, busy, toggle } = useStarChartState(slug);
  return (
    <button
      type="button"
      className="kova-cloud-chart-btn"
      disabled={busy}
      title={chartTitle(charted)}
      aria-label={charted ? 'Charted' : 'Chart this star'}
      onClick={() => void toggle()}
    >
      <Star size={13} fill={charted ? 'currentColor' : 'none'} aria-hidden />
      {charted ? 'Charted' : 'Chart'}
    </button>
  );
}

function StarChartRoundButton({ slug, fade }: { slug: string; fade: boolean }) {
  const { charted, busy, toggle } = useStarChartState(slug);
  return (
    <button
      type="button"
      className="kova-cloud-round-btn"
      data-faded={fade || undefined}
      disabled={busy}
      title={chartTitle(charted)}
      aria-label={charted ? 'Charted' : 'Chart this star'}
      onClick={() => void toggle()}
    >
      <Star size={16} fill={charted ? 'currentColor' : 'none'} aria-hidden />
    </button>
  );
}

function useActiveCloudDoc(): { slug: string; book: boolean } | null {
  const slug = useAppStore((s) => cloudSlugOfPath(s.tabs.find((t) => t.id === s.activeTabId)?.path));
  const book = useAppStore((s) => {
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    return tab?.documentLayout === 'book' && !tab.editMode;
  });
  return slug ? { slug, book } : null;
}

export function CloudDocByline() {
  const doc = useActiveCloudDoc();
  // The handle becomes known when the document's reply arrives; the tab's text changes then.
  useAppStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.rawMarkdown);
  const { docChrome, bookChrome, mobilePage, overlayMenu, setOverlayMenu } = useMobileUiStore();
  const menuOpen = overlayMenu === 'byline';

  useEffect(() => {
    if (!doc && useMobileUiStore.getState().overlayMenu === 'byline') useMobileUiStore.getState().setOverlayMenu(null);
  }, [doc]);

  if (!doc) return null;
  const { slug } = doc;
  const handle = handleForSlug(slug);
  const shown = (doc.book ? bookChrome : docChrome) || menuOpen;
  const openAuthor = () => handle && run('kova.discover.openAuthor', { handle });
  return (
    <>
      <div className="kova-cloud-byline" data-noprint>
        <Globe size={13} aria-hidden />
        {handle ? (
          <>
            <button type="button" className="kova-link" title="Open author's galaxy" onClick={openAuthor}>
              @{handle}
            </button>
            <span className="kova-muted">· Kova Cloud</span>
          </>
        ) : (
          <span className="kova-muted">Kova Cloud</span>
        )}
        <span className="kova-cloud-byline-actions">
          <StarChartButton slug={slug} />
          <button
            type="button"
            className="kova-cloud-chart-btn"
            title="Copy Kova Cloud link"
            aria-label="Copy Kova Cloud link"
            onClick={() => run('kova.discover.copyLink', { slug })}
          >
            <Link size={13} aria-hidden /> Copy link
          </button>
          <button
            type="button"
            className="kova-cloud-chart-btn"
            title="Save to My Zeph"
            aria-label="Save to My Zeph"
            onClick={() => run('kova.discover.saveToZeph')}
          >
            <Download size={13} aria-hidden /> Save
          </button>
        </span>
      </div>
      {mobilePage ? null : (
        <div className="kova-cloud-byline-overlay" data-noprint data-hidden={!shown || undefined}>
          <button
            type="button"
            className="kova-cloud-pill"
            title={handle ? "Open author's galaxy" : 'Kova Cloud'}
            onClick={handle ? openAuthor : undefined}
          >
            <Globe size={14} aria-hidden />
            <span className="kova-ellipsis">{handle ? `@${handle}` : 'Kova Cloud'}</span>
          </button>
          <span className="kova-cloud-overlay-right">
            <StarChartRoundButton slug={slug} fade={!shown} />
            <button
              type="button"
              className="kova-cloud-round-btn"
              title="More"
              aria-label="More"
              onClick={() => setOverlayMenu(menuOpen ? null : 'byline')}
            >
              <EllipsisVertical size={16} aria-hidden />
            </button>
          </span>
          {menuOpen ? (
            <>
              <div className="kova-cloud-menu-layer" onPointerDown={() => setOverlayMenu(null)} />
              <div className="kova-cloud-menu" role="menu">
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setOverlayMenu(null);
                    run('kova.discover.copyLink', { slug });
                  }}
                >
                  <Link size={14} aria-hidden /> Copy link
                </button>
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setOverlayMenu(null);
                    run('kova.discover.saveToZeph');
                  }}
                >
                  <Download size={14} aria-hidden /> Save to My Zeph
                </button>
              </div>
            </>
          ) : null}
        </div>
      )}
    </>
  );
}

const SAVE_QUIET_MS = 300;

/** Saves the scroll offset after 300 ms of quiet; returns the function that stops watching. */
export function watchScrollPosition(container: HTMLElement, slug: string): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const onScroll = () => {
    // While the saved place is being restored, the offsets are the document's growth, not the reader's.
    if (isRestoringScroll(container)) return;
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      const tab = useAppStore.getState().tabs.find((t) => t.kind === 'doc' && cloudSlugOfPath(t.path) === slug);
      saveReadPosition(slug, container.scrollTop, tab?.name);
    }, SAVE_QUIET_MS);
  };
  container.addEventListener('scroll', onScroll);
  return () => {
    container.removeEventListener('scroll', onScroll);
    if (timer) clearTimeout(timer);
  };
}

/** Restores and keeps the reading position of the active cloud document. */
export function CloudScrollKeeper() {
  const anchor = useRef<HTMLSpanElement>(null);
  const slug = useAppStore((s) => cloudSlugOfPath(s.tabs.find((t) => t.id === s.activeTabId)?.path));
  const ready = useAppStore((s) => {
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    return Boolean(tab) && tab!.rawMarkdown !== LOADING_PLACEHOLDER;
  });

  useEffect(() => {
    const container = anchor.current?.parentElement;
    if (!container || !slug || !ready) return;
    const saved = readPositions()[slug];
    // Another document's place must not follow this one's growth.
    const stopRestore = typeof saved === 'number' && saved > 0 ? restoreScroll(container, saved) : null;
    const stopWatching = watchScrollPosition(container, slug);
    return () => {
      stopRestore?.();
      stopWatching();
    };
  }, [slug, ready]);

  return <span ref={anchor} hidden />;
}
