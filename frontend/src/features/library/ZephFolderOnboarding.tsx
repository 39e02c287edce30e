// The first-run dialog that asks where the library folder should be: a
// default "Kova Notes" in the Documents folder (created and charted), another
// folder of the user's choice, or none for now.

import { useEffect, useState, type CSSProperties } from 'react';
import { backendCommands } from '../../core/channel/backendCommands';
import { documentsFolder } from '../../core/documents/documents';
import { joinPath, workspace } from '../../core/host/hostServices';
import { startWindowDragFromBackdrop } from '../../core/host/windowControl';

export const DEFAULT_FOLDER_NAME = 'Kova Notes';
export const ONBOARDING_TITLE = 'Choose your Zeph folder';

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** "Kova Notes" in the Documents folder, else in the home folder; null when neither resolves. */
export async function defaultLibraryFolder(): Promise<string | null> {
  try {
    return joinPath(await documentsFolder(), DEFAULT_FOLDER_NAME);
  } catch {
    return null;
  }
}

function OrbitIcon() {
  return (
    <svg
      width="24"
      height="24"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M20.341 6.484A10 10 0 0 1 10.266 21.85" />
      <path d="M3.659 17.516A10 10 0 0 1 13.74 2.152" />
      <circle cx="12" cy="12" r="3" />
      <circle cx="19" cy="5" r="2" />
      <circle cx="5" cy="19" r="2" />
    </svg>
  );
}

const overlay: CSSProperties = {
  position: 'fixed',
  inset: 0,
  zIndex: 60,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: 'rgba(0, 0, 0, 0.4)',
  padding: 'var(--kova-safe-top) var(--kova-safe-right) var(--kova-safe-bottom) var(--kova-safe-left)',
};

const card: CSSProperties = {
  width: 400,
  maxWidth: 'calc(100vw - 32px)',
  boxSizing: 'border-box',
  padding: '28px 28px 18px',
  borderRadius: 14,
  background: 'var(--bg-color)',
  color: 'var(--text-color)',
  boxShadow: '0 24px 64px rgba(0, 0, 0, 0.45)',
  textAlign: 'center',
  userSelect: 'none',
};

const badge: CSSProperties = {
  width: 48,
  height: 48,
  margin: '0 auto 12px',
  borderRadius: '50%',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  color: 'var(--link-color)',
  background: 'color-mix(in srgb, var(--link-color) 14%, transparent)',
};

const button: CSSProperties = {
  display: 'block',
  width: '100%',
  padding: '9px 14px',
  borderRadius: 8,
  fontSize: 14,
  cursor: 'pointer',
};

const primary: CSSProperties = {
  ...button,
  border: '1px solid var(--link-color)',
  background: 'var(--link-color)',
  color: '#fff',
  fontWeight: 600,
};

const bordered: CSSProperties = {
  ...button,
  marginTop: 8,
  border: '1px solid var(--border-color)',
  background: 'transparent',
  color: 'var(--text-color)',
};

const smallLine: CSSProperties = { marginTop: 10, fontSize: 12, wordBreak: 'break-all' };

export function ZephFolderOnboarding({ onDone }: { onDone(folder: string | null): void }) {
  const [defaultFolder, setDefaultFolder] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void defaultLibraryFolder().then((folder) => {
      if (live) setDefaultFolder(folder);
    });
    return () => {
      live = false;
    };
  }, []);

  const chartDefault = async () => {
    if (!defaultFolder) return;
    setCreating(true);
    setError(null);
    try {
      await backendCommands.createDir(defaultFolder);
    } catch (err) {
      setError(errorText(err));
      setCreating(false);
      return;
    }
    void import('./zephPersist')
      .then(({ zephPersist }) => zephPersist.chartFolder(defaultFolder))
      .catch((err) => console.warn('[zeph] charting the default folder failed', err));
    onDone(defaultFolder);
  };

  const chooseFolder = async () => {
    try {
      const chosen = await workspace.pickFolder(ONBOARDING_TITLE);
      if (chosen) onDone(chosen);
    } catch (err) {
      console.warn('[zeph] folder picker failed', err);
    }
  };

  return (
    <div
      className="kova-safe-inset"
      style={overlay}
      data-testid="zeph-onboarding"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) startWindowDragFromBackdrop(e);
      }}
    >
      <div style={card} role="dialog" aria-modal="true" aria-labelledby="zeph-onboarding-title">
        <div style={badge}>
          <OrbitIcon />
        </div>
        <h2 id="zeph-onboarding-title" style={{ margin: '0 0 8px', fontSize: 19, fontWeight: 650 }}>
          {ONBOARDING_TITLE}
        </h2>
        <p style={{ margin: '0 0 20px', fontSize: 13.5, lineHeight: 1.55, opacity: 0.8 }}>
          Zeph is your local notes library. New documents and canvases save there, and it powers search, links and the
          star map. You can change it anytime in Settings.
        </p>
        {defaultFolder ? (
          <button
            type="button"
            style={{ ...primary, opacity: creating ? 0.7 : 1 }}
            disabled={creating}
            onClick={() => void chartDefault()}
          >
            {creating ? 'Creating…' : 'Use default folder'}
          </button>
        ) : null}
        <button
          type="button"
          style={defaultFolder ? bordered : { ...bordered, marginTop: 0 }}
          onClick={() => void chooseFolder()}
        >
          Choose folder…
        </button>
        {defaultFolder ? (
          <div style={{ ...smallLine, color: '#888' }} title={defaultFolder}>
            Default: {defaultFolder}
          </div>
        ) : null}
        {error ? (
          <div style={{ ...smallLine, color: '#d9534f' }} role="alert">
            {error}
          </div>
        ) : null}
        <button
          type="button"
          onClick={() => onDone(null)}
          style={{
            marginTop: 14,
            border: 'none',
            background: 'none',
            color: 'var(--text-color)',
            opacity: 0.6,
            fontSize: 12,
            cursor: 'pointer',
          }}
        >
          Skip for now
        </button>
      </div>
    </div>
  );
}
