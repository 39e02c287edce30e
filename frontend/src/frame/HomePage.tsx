import { useEffect, useState, useSyncExternalStore } from 'react';
import { normalizeChord } from '../core/registries/chord';
import { commandRegistry, keymapRegistry } from '../core/registries/registries';
import { isMobile, useAppStore } from '../core/store/appStore';
import { backendCommands } from '../core/channel/backendCommands';
import { type CloudPick, loadCloudPicks } from '../core/channel/homeDiscover';
import { displayNameForPath, folderDisplayPath } from '../core/paths/naming';
import { CLOUD_BASE, canvasTemplates, openCloudDoc } from '../core/seams';

/** A chord as the home page shows it: "Ctrl + Shift + N". */
function hintFor(command: string, fallback: string): string {
  const binding = keymapRegistry.bindingFor(command);
  if (!binding) return fallback;
  return normalizeChord(binding.key)
    .split('+')
    .map((part) => (part === 'Mod' ? 'Ctrl' : part.length === 1 ? part.toUpperCase() : part))
    .join(' + ');
}

interface Props {
  openFile(path: string): Promise<void>;
  homeTabId?: string;
}

const MOBILE_RECENT_LIMIT = 6;

export function HomePage({ openFile, homeTabId }: Props) {
  const recentFiles = useAppStore((s) => s.recentFiles);
  const showHomeDiscover = useAppStore((s) => s.showHomeDiscover);
  useSyncExternalStore(commandRegistry.subscribe, commandRegistry.getCommands);
  useSyncExternalStore(keymapRegistry.subscribe, keymapRegistry.getVersion);
  const [picks, setPicks] = useState<CloudPick[]>([]);

  useEffect(() => {
    if (!showHomeDiscover) {
      setPicks([]);
      return;
    }
    let gone = false;
    void loadCloudPicks().then((list) => {
      if (!gone) setPicks(list);
    });
    return () => {
      gone = true;
    };
  }, [showHomeDiscover]);

  const closeHome = () => {
    if (homeTabId) useAppStore.getState().closeTab(homeTabId);
  };
  const runCommand = (id: string, failure: string) => {
    commandRegistry.execute(id).catch((err) => console.error(failure, err));
    closeHome();
  };

  const actions = [
    {
      label: 'New Canvas',
      hint: hintFor('kova.core.newCanvas', 'Ctrl + Shift + N'),
      primary: true,
      run: () => {
        useAppStore.getState().addCanvasTab();
        closeHome();
      },
    },
    {
      label: 'Open File',
      hint: hintFor('kova.core.openFile', 'Ctrl + O'),
      run: async () => {
        const chosen = await backendCommands.openFileDialog();
        if (!chosen) return;
        await openFile(chosen.path);
        closeHome();
      },
    },
    ...(isMobile
      ? []
      : [
          {
            label: 'Explore Kova Cloud',
            hint: 'Books · people · ideas',
            run: () => runCommand('kova.discover.home', 'open cloud failed'),
          },
        ]),
    ...(commandRegistry.has('kova.calendar.openToday')
      ? [
          {
            label: "Today's Note",
            hint: hintFor('kova.calendar.openToday', 'Ctrl + D'),
            run: () => runCommand('kova.calendar.openToday', 'open today failed'),
          },
        ]
      : []),
  ];

  let recent = recentFiles.map((path) => ({ path, name: displayNameForPath(path), folder: folderDisplayPath(path) }));
  if (isMobile) {
    const seen = new Set<string>();
    recent = recent
      .filter((r) => {
        const key = `${r.name}\n${r.folder}`;
        if (seen.has(key)) return false;
        seen.add(key);
        return true;
      })
      .slice(0, MOBILE_RECENT_LIMIT);
  }

  return (
    <div className="kova-home">
      <h1 className="kova-home-title">Kova MD</h1>
      {!isMobile || recentFiles.length === 0 ? (
        <p className="kova-home-tagline">Markdown, mind-maps &amp; freeform canvas — all in one file.</p>
      ) : null}
      <div className="kova-home-actions">
        {actions.map((a) => (
          <button
            key={a.label}
            className={`kova-home-action${a.primary ? ' is-primary' : ''}`}
            onClick={() => void a.run()}
          >
            <span className="kova-home-action-label">{a.label}</span>
            <span className="kova-home-action-hint">{a.hint}</span>
          </button>
        ))}
      </div>
      {isMobile ? null : (
        <section>
          <h2>Start from a template</h2>
          <div className="kova-home-templates">
            {canvasTemplates.map((t) => (
              <button
                key={t.key}
                className="kova-home-action"
                onClick={() => {
                  useAppStore.getState().addCanvasTab({ source: t.source, name: t.label });
                  closeHome();
                }}
              >
                <span className="kova-home-action-label">{t.label}</span>
                <span className="kova-home-action-hint">{t.hint}</span>
              </button>
            ))}
          </div>
        </section>
      )}
      <section>
        <h2>Recent</h2>
        {recent.length === 0 ? (
          <p className="kova-home-empty">
            {isMobile
              ? 'No recent files yet — try something interactive in Discover, or tap Today’s Note to write.'
              : 'No recent files yet — try something interactive in Discover, or press Ctrl+N to write.'}
          </p>
        ) : (
          <ul className="kova-home-recent">
            {recent.map((r) => (
              <li key={r.path}>
                <button
                  title={r.path}
                  onClick={async () => {
                    await openFile(r.path);
                    closeHome();
                  }}
                >
                  <span className="kova-home-recent-name">{r.name}</span>
                  <span className="kova-home-recent-path">{isMobile ? r.folder : r.path}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {picks.length > 0 ? (
        <section>
          <h2>
            From Kova Cloud{' '}
            <button className="kova-link" onClick={() => runCommand('kova.discover.home', 'open cloud failed')}>
              Explore Kova Cloud →
            </button>
          </h2>
          <ul className="kova-home-picks">
            {picks.map((p) => (
              <li key={p.slug}>
                <button
                  title={`${CLOUD_BASE}/p/${p.slug}`}
                  onClick={() => {
                    openCloudDoc(p.slug, p.title).catch((err) => console.error('open cloud failed', err));
                    closeHome();
                  }}
                >
                  <span>{p.title}</span> <span>@{p.handle}</span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </div>
  );
}
