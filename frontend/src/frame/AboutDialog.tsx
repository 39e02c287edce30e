// The About dialog: product and version, the default-handler button and the
// open document's figures.

import { useEffect, useMemo, useState } from 'react';
import { X } from 'lucide-react';
import { useAppStore } from '../core/store/appStore';
import { backendCommands } from '../core/channel/backendCommands';
import { invokePlugin } from '../core/channel/ipc';
import { ModalBackdrop } from './ModalBackdrop';
import { documentStats } from './readingStats';

type HandlerState = 'idle' | 'working' | 'opened' | 'registered' | 'failed';

const onLinux = () => typeof navigator !== 'undefined' && /Linux/.test(navigator.userAgent);

function DefaultHandlerButton() {
  const [state, setState] = useState<HandlerState>('idle');
  const [error, setError] = useState('');
  const press = async () => {
    setState('working');
    try {
      const reply = await backendCommands.openDefaultAppsSettings();
      setState(reply === 'settings-opened' ? 'opened' : 'registered');
    } catch (err) {
      setError((err instanceof Error ? err.message : String(err)) || 'Failed');
      setState('failed');
    }
  };
  const idle = onLinux() ? 'Set Kova MD as default .md handler' : 'Open Default Apps settings';
  const label = {
    idle,
    failed: idle,
    working: 'Working…',
    opened: 'Settings opened ✓',
    registered: 'Set as default ✓',
  }[state];
  return (
    <>
      <button
        type="button"
        className="kova-btn kova-btn-primary"
        disabled={state === 'working' || state === 'opened' || state === 'registered'}
        onClick={() => void press()}
      >
        {label}
      </button>
      {state === 'opened' ? (
        <p className="kova-settings-hint">In the Settings page that just opened, search for .md and pick Kova MD.</p>
      ) : null}
      {state === 'failed' ? <p className="kova-error">{error}</p> : null}
    </>
  );
}

function DocumentStatsBlock() {
  const text = useAppStore((s) => s.rawMarkdown);
  const file = useAppStore((s) => s.currentFile);
  const stats = useMemo(() => (file ? documentStats(text) : null), [text, file]);
  if (!stats) return null;
  const n = (v: number) => v.toLocaleString();
  const rows: [string, string][] = [
    ['Words', n(stats.words)],
    ...(stats.chineseChars > 0 ? [['Chinese', `${n(stats.chineseChars)} chars`] as [string, string]] : []),
    ...(stats.englishWords > 0 ? [['English', `${n(stats.englishWords)} words`] as [string, string]] : []),
    ['Characters', n(stats.chars)],
    ['Lines', n(stats.lines)],
    ['Tokens (est.)', `~${n(stats.tokenEstimate)}`],
  ];
  return (
    <div className="kova-about-stats">
      <h3>Document Stats</h3>
      <dl>
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

export function AboutCard({ onClose }: { onClose(): void }) {
  const [version, setVersion] = useState('');
  useEffect(() => {
    invokePlugin<string>('app', 'version').then(setVersion, () => {});
  }, []);
  return (
    <ModalBackdrop onClose={onClose}>
      <div className="kova-modal-card kova-about-card" role="dialog" aria-label="About Kova MD">
        <button type="button" className="kova-modal-close" aria-label="Close" title="Close" onClick={onClose}>
          <X size={16} />
        </button>
        <div className="kova-about-logo">κ</div>
        <h2>Kova MD</h2>
        <p className="kova-settings-hint">{version ? `Version ${version}` : '\u00a0'}</p>
        <p>Markdown, mind-maps &amp; freeform canvas — all in one file.</p>
        <DefaultHandlerButton />
        <DocumentStatsBlock />
        <p className="kova-about-footer">© {new Date().getFullYear()} Kova MD</p>
      </div>
    </ModalBackdrop>
  );
}

export function AboutDialog() {
  const open = useAppStore((s) => s.aboutOpen);
  if (!open) return null;
  return <AboutCard onClose={() => useAppStore.getState().setAboutOpen(false)} />;
}
