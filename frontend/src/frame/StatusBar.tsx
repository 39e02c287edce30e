// The slim footer at the bottom right: the update notice, the protection mark,
// the raw-source switch while editing, plugin status items and the reading
// statistics.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { Lock, LockKeyhole } from 'lucide-react';
import { commandRegistry, statusItemRegistry } from '../core/registries/registries';
import { updateStatus } from '../core/seams';
import { useAppStore } from '../core/store/appStore';
import { inNextTask } from '../core/host/nextTask';
import { formatTokenCount, ReadingCounter, type ReadingStats } from './readingStats';

// A long document is counted in a task of its own once its first screen is on the page: in the
// window, counting 1 MB was 19 ms of the 34 ms render that shows a newly opened tab, and a task of
// its own before the first screen still put it 10 ms later. A change to a text already counted
// (a key) counts only the words around it, at once.
const COUNT_LATER = 64 * 1024;
// A rendering that shows nothing (only link definitions, or one that failed) waits no longer.
const COUNT_AT_THE_LATEST_MS = 500;
// Recounted at once when no more than this much around a change is counted again.
const COUNT_AT_ONCE = 16 * 1024;

/**
 * The text's reading statistics while `wanted`; a long text's come a task after it changed and
 * the page `shows` its rendering, or half a second after it changed, the last count standing
 * meanwhile, unless the change from the text counted before is small.
 */
function useReadingStats(text: string, wanted: boolean, shows: boolean): ReadingStats | null {
  const counter = useRef<ReadingCounter | null>(null);
  counter.current ??= new ReadingCounter();
  const lastShown = useRef<ReadingStats | null>(null);
  const later = wanted && text.length >= COUNT_LATER;
  const [counted, setCounted] = useState<{ text: string; stats: ReadingStats } | null>(null);
  const now = useMemo(
    () => (wanted ? counter.current!.count(text, later ? COUNT_AT_ONCE : Infinity) : null),
    [wanted, later, text],
  );
  useEffect(() => {
    if (!later || now) return;
    const count = () => setCounted({ text, stats: counter.current!.count(text)! });
    if (shows) return inNextTask(count);
    const timer = setTimeout(count, COUNT_AT_THE_LATEST_MS);
    return () => clearTimeout(timer);
  }, [later, now, shows, text]);
  if (!wanted) return null;
  lastShown.current = now ?? (counted?.text === text ? counted.stats : lastShown.current);
  return lastShown.current;
}

export function StatusBar() {
  const text = useAppStore((s) => s.rawMarkdown);
  const editMode = useAppStore((s) => s.docEditMode);
  const sourceMode = useAppStore((s) => s.docSourceMode);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const protectMode = useAppStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.protectMode ?? null);
  const showWords = useAppStore((s) => s.showWordCount);
  const showTokens = useAppStore((s) => s.showTokenCount);
  const showTime = useAppStore((s) => s.showReadingTime);
  const items = useSyncExternalStore(statusItemRegistry.subscribe, statusItemRegistry.getItems);
  const update = useSyncExternalStore(updateStatus.subscribe, updateStatus.get);
  const notice =
    update.kind === 'available'
      ? `Update available · ${update.version}`
      : update.kind === 'installed'
        ? `Restart to update · ${update.version}`
        : null;

  const showStats = text.length > 0 && (showWords || showTokens || showTime);
  const shows = useAppStore((s) => s.renderedHTML !== '');
  const stats = useReadingStats(text, showStats, shows);
  // The update notice rides along on a bar that shows something else; it never brings the bar up alone.
  if (!showStats && !editMode && !protectMode && items.length === 0) return null;

  return (
    <footer className="kova-statusbar" data-noprint>
      {notice ? (
        <button
          type="button"
          className="kova-status-item kova-status-button kova-status-update"
          title="Open About to update"
          onClick={() => useAppStore.getState().setAboutOpen(true)}
        >
          <span className="kova-status-dot" aria-hidden />
          {notice}
        </button>
      ) : null}
      {protectMode === 'read' ? (
        <span className="kova-status-item" title="Encrypted with password">
          <Lock size={12} aria-label="Encrypted with password" />
        </span>
      ) : protectMode === 'write' ? (
        <span className="kova-status-item" title="Password required to edit">
          <LockKeyhole size={12} aria-label="Password required to edit" />
        </span>
      ) : null}
      {editMode && activeTabId ? (
        <span className="kova-status-item">
          <span className={sourceMode ? 'kova-status-raw is-on' : 'kova-status-raw'}>Raw</span>
          <button
            type="button"
            role="switch"
            aria-checked={sourceMode}
            className={`kova-switch is-small${sourceMode ? ' is-on' : ''}`}
            title={sourceMode ? 'Source mode — switch back to live preview' : 'Live preview — switch to source mode'}
            onClick={() => useAppStore.getState().setDocSourceMode(activeTabId, !sourceMode)}
          >
            <span className="kova-switch-knob" />
          </button>
        </span>
      ) : null}
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          className="kova-status-item kova-status-button"
          title={item.title}
          onClick={() => {
            if (item.command) commandRegistry.execute(item.command).catch(() => {});
          }}
        >
          {item.text}
        </button>
      ))}
      {stats && showWords ? <span className="kova-status-item">{stats.words} words</span> : null}
      {stats && showTokens ? <span className="kova-status-item">~{formatTokenCount(stats.tokens)} tokens</span> : null}
      {stats && showTime ? <span className="kova-status-item">{stats.minutes} min read</span> : null}
    </footer>
  );
}
