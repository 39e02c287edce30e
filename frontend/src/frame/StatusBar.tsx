// The slim footer at the bottom right: the update notice, the protection mark,
// the raw-source switch while editing, plugin status items and the reading
// statistics.

import { useMemo, useSyncExternalStore } from 'react';
import { Lock, LockKeyhole } from 'lucide-react';
import { commandRegistry, statusItemRegistry } from '../core/registries/registries';
import { updateStatus } from '../core/seams';
import { useAppStore } from '../core/store/appStore';
import { formatTokenCount, readingStats } from './readingStats';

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
  const stats = useMemo(() => readingStats(text), [text]);
  const update = useSyncExternalStore(updateStatus.subscribe, updateStatus.get);
  const notice =
    update.kind === 'available'
      ? `Update available · ${update.version}`
      : update.kind === 'installed'
        ? `Restart to update · ${update.version}`
        : null;

  const showStats = text.length > 0 && (showWords || showTokens || showTime);
  if (!showStats && !editMode && !protectMode && items.length === 0 && !notice) return null;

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
      {text.length > 0 && showWords ? <span className="kova-status-item">{stats.words} words</span> : null}
      {text.length > 0 && showTokens ? (
        <span className="kova-status-item">~{formatTokenCount(stats.tokens)} tokens</span>
      ) : null}
      {text.length > 0 && showTime ? <span className="kova-status-item">{stats.minutes} min read</span> : null}
    </footer>
  );
}
