// The small views in and over the document area: the find bar, the font-size
// buttons, the edit-mode frame, the default-app dialog, and the hand-over
// point through which other toolbars reach the block editor.

import { type ReactNode, useEffect, useRef, useState } from 'react';
import { useAppStore } from '../core/store/appStore';
import { backendCommands } from '../core/channel/backendCommands';
import { clampFontSize, FONT_STEP, nextMatch, previousMatch } from '../core/store/findState';
import { justDraggedWindow, startWindowDragFromBackdrop } from '../core/host/windowControl';
import { activeFormatToggle, setActiveFormatToggle, type FormatToggle } from '../core/seams';
import { useMissingFiles } from '../core/documents/diskBase';
import { hostServices } from '../core/host/hostServices';

export type Formatter = FormatToggle;
export const setActiveFormatter = setActiveFormatToggle;
export const activeFormatter = activeFormatToggle;

export function PillLabel({ label }: { label: ReactNode }) {
  return <span className="kova-pill">{label}</span>;
}

export function FindBar() {
  const query = useAppStore((s) => s.searchQuery);
  const caseSensitive = useAppStore((s) => s.searchCaseSensitive);
  const matches = useAppStore((s) => s.searchMatches);
  const current = useAppStore((s) => s.currentMatch);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const s = useAppStore.getState;
  const close = () => {
    s().setSearchVisible(false);
    s().setSearchQuery('');
  };
  const next = () => s().setCurrentMatch(nextMatch(s().currentMatch, s().searchMatches));
  const previous = () => s().setCurrentMatch(previousMatch(s().currentMatch, s().searchMatches));
  return (
    <div className="kova-findbar">
      <input
        ref={input}
        placeholder="Find in document..."
        value={query}
        onChange={(e) => s().setSearchQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            if (e.shiftKey) previous();
            else next();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            close();
          }
        }}
      />
      {query ? <span className="kova-find-count">{matches > 0 ? `${current}/${matches}` : '0/0'}</span> : null}
      <button
        className={`kova-icon-btn${caseSensitive ? ' is-on' : ''}`}
        title="Match Case"
        onClick={() => s().setSearchCaseSensitive(!caseSensitive)}
      >
        Aa
      </button>
      <button className="kova-icon-btn" title="Previous" onClick={previous}>
        ↑
      </button>
      <button className="kova-icon-btn" title="Next" onClick={next}>
        ↓
      </button>
      <button className="kova-icon-btn" title="Close" onClick={close}>
        ×
      </button>
    </div>
  );
}

const CORNER_WIDTH = 220;
const CORNER_HEIGHT = 96;

export function FontSizeControls({ area }: { area: React.RefObject<HTMLElement | null> }) {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const move = (e: MouseEvent) => {
      const r = element.getBoundingClientRect();
      setNear(r.right - e.clientX <= CORNER_WIDTH && e.clientY - r.top <= CORNER_HEIGHT && e.clientX >= r.left);
    };
    const leave = () => setNear(false);
    element.addEventListener('mousemove', move);
    element.addEventListener('mouseleave', leave);
    return () => {
      element.removeEventListener('mousemove', move);
      element.removeEventListener('mouseleave', leave);
    };
  }, [area]);
  const s = useAppStore.getState;
  return (
    <div className={`kova-font-controls${near ? ' is-shown' : ''}`} data-noprint>
      <button
        className="kova-icon-btn"
        title="Decrease Font Size (Ctrl+-)"
        onClick={() => s().setFontSize(clampFontSize(s().fontSize - FONT_STEP))}
      >
        A−
      </button>
      <button
        className="kova-icon-btn"
        title="Increase Font Size (Ctrl+=)"
        onClick={() => s().setFontSize(clampFontSize(s().fontSize + FONT_STEP))}
      >
        A+
      </button>
    </div>
  );
}

export function EditModeFrame() {
  const editing = useAppStore((s) => s.docEditMode);
  if (!editing) return null;
  return (
    <div className="kova-edit-frame" data-noprint>
      <button
        className="kova-pill kova-edit-pill"
        title="Edit mode — click to return to reading"
        onClick={() => {
          const { activeTabId, setDocEditMode } = useAppStore.getState();
          if (activeTabId) setDocEditMode(activeTabId, false);
        }}
      >
        Editing
      </button>
    </div>
  );
}

const DONE_CLOSE_MS = 1200;

export function DefaultAppDialog({ onClose }: { onClose(dontShowAgain: boolean): void }) {
  const [dontShow, setDontShow] = useState(false);
  const [status, setStatus] = useState<'idle' | 'working' | 'opened' | 'done' | 'failed'>('idle');
  const [error, setError] = useState('');
  const setDefault = async () => {
    setStatus('working');
    try {
      const answer = await backendCommands.openDefaultAppsSettings();
      if (answer === 'settings-opened') setStatus('opened');
      else {
        setStatus('done');
        setTimeout(() => onClose(true), DONE_CLOSE_MS);
      }
    } catch (err) {
      setStatus('failed');
      setError((err instanceof Error ? err.message : String(err)) || 'Failed to set default');
    }
  };
  const label = {
    idle: 'Set as default',
    working: 'Working…',
    opened: 'Opened ✓',
    done: 'Done ✓',
    failed: 'Set as default',
  }[status];
  return (
    <div
      className="kova-modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) startWindowDragFromBackdrop(e);
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && !justDraggedWindow()) onClose(dontShow);
      }}
    >
      <div className="kova-modal-card">
        <button className="kova-modal-close" title="Close" onClick={() => onClose(dontShow)}>
          ×
        </button>
        <h2>Set as default Markdown viewer?</h2>
        <p>
          Open <code>.md</code> files directly with Kova MD by setting it as your default app.
        </p>
        {status === 'opened' ? (
          <p className="kova-hint">
            In the Settings page that just opened, search for <code>.md</code> and pick Kova MD.
          </p>
        ) : null}
        {status === 'failed' ? <p className="kova-error">{error}</p> : null}
        <label>
          <input type="checkbox" checked={dontShow} onChange={(e) => setDontShow(e.target.checked)} /> Don't show again
        </label>
        <div className="kova-modal-buttons">
          <button className="kova-btn" onClick={() => onClose(dontShow)}>
            Not now
          </button>
          <button
            className="kova-btn kova-btn-primary"
            disabled={status === 'working' || status === 'opened' || status === 'done'}
            onClick={() => void setDefault()}
          >
            {label}
          </button>
        </div>
      </div>
    </div>
  );
}

/** Said over a document whose file has gone from its place (moved, renamed or deleted outside). */
export function MissingFileNotice({ tabId, path }: { tabId: string; path: string }) {
  const missing = useMissingFiles((m) => m.missing[tabId] === path);
  if (!missing) return null;
  return (
    <div className="kova-disk-notice" role="status">
      <span>
        This file no longer exists. It may have been moved, renamed, or deleted. Your text stays here; saving asks
        before writing it there again.
      </span>
      <button
        className="kova-disk-notice-action"
        onClick={() =>
          void hostServices()
            .saveTabAs(tabId)
            .catch((err) => console.error('[save] Save As failed', err))
        }
      >
        Save As…
      </button>
    </div>
  );
}
