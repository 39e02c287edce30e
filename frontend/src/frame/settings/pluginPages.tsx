// The "Plugins" group of the settings dialog: the list of every known plugin
// with its switch, local plugins' load errors, reload and uninstall, the
// community plugin browser, and one page per active plugin with its own panel.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { Puzzle } from 'lucide-react';
import { invokePlugin } from '../../core/channel/ipc';
import { appConfirm } from '../../core/host/confirm';
import { compareVersions, type CommunityPluginEntry } from '../../core/plugins/localPluginTypes';
import {
  fetchCommunityIndex,
  installCommunityPlugin,
  localPlugins,
  reloadLocalPlugins,
  uninstallLocalPlugin,
} from '../../core/seams';
import { isMobile } from '../../core/store/appStore';
import { type SettingsPage, settingsPanelRegistry, viewRegistry } from '../../core/registries/registries';
import { pluginHost, type PluginDefinition } from '../../core/plugins/pluginHost';
import { useAppStore } from '../../core/store/appStore';
import { mountContext } from '../mountContext';
import { PageHeading, SettingsRow, SettingsToggle } from './controls';

let hostVersion = 0;
const subscribeHost = (listener: () => void) =>
  pluginHost.subscribe(() => {
    hostVersion++;
    listener();
  });

/** The host's plugins and active set, followed live. */
export function usePluginHost(): { plugins: PluginDefinition[]; active: string[] } {
  useSyncExternalStore(subscribeHost, () => hostVersion);
  return { plugins: pluginHost.knownPlugins(), active: pluginHost.getActiveIds() };
}

export function useSettingsPanels(): SettingsPage[] {
  return useSyncExternalStore(settingsPanelRegistry.subscribe, settingsPanelRegistry.getItems);
}

/** Switches a plugin; a side bar left on a view that went with it returns to Explorer. */
export async function setPluginEnabled(id: string, currentlyOn: boolean): Promise<void> {
  await pluginHost.setEnabled(id, !currentlyOn);
  const s = useAppStore.getState();
  if (currentlyOn && s.activityView !== 'explorer' && !viewRegistry.getItems().some((v) => v.id === s.activityView)) {
    s.setActivityView('explorer');
  }
}

export function PluginIcon({ svg }: { svg?: string }) {
  if (svg) return <span className="kova-plugin-icon" dangerouslySetInnerHTML={{ __html: svg }} />;
  return <Puzzle className="kova-plugin-icon" size={16} aria-hidden />;
}

function LoadErrorCard({ id, message, detail }: { id: string; message: string; detail: string }) {
  return (
    <div className="kova-plugin-error" data-plugin-error={id}>
      <div className="kova-plugin-error-head">
        <span className="kova-plugin-error-dot" aria-hidden />
        <strong>{id}</strong>
        <span>{message}</span>
        <button
          type="button"
          className="kova-btn"
          title="Copy the full error — paste it into your AI assistant to fix the plugin"
          onClick={() =>
            void invokePlugin('clipboard-manager', 'write_text', { text: detail }).catch((err) =>
              console.error('[plugins] copy failed', err),
            )
          }
        >
          Copy error
        </button>
      </div>
      <pre className="kova-plugin-error-detail">{detail}</pre>
    </div>
  );
}

async function confirmUninstall(plugin: PluginDefinition): Promise<void> {
  const yes = await appConfirm({
    title: `Uninstall ${plugin.name}?`,
    message:
      'The plugin folder moves to the system trash — restore it from there and hit Reload to bring the plugin back.',
    confirmLabel: 'Uninstall',
    danger: true,
  });
  if (!yes) return;
  await uninstallLocalPlugin(plugin.id).catch((err) => console.error('[plugins] uninstall failed', err));
}

export function PluginsManagePage({ openPage, pages }: { openPage(id: string): void; pages: ReadonlySet<string> }) {
  const { plugins, active } = usePluginHost();
  const folder = useAppStore((s) => s.zephFolder);
  const errors = useSyncExternalStore(localPlugins.subscribe, localPlugins.getErrors);
  const [reloading, setReloading] = useState(false);
  const reload = () => {
    setReloading(true);
    reloadLocalPlugins()
      .catch((err) => console.error('[plugins] reload failed', err))
      .finally(() => setReloading(false));
  };
  return (
    <>
      <PageHeading
        title="Plugins"
        sub="Switch plugins on and off — changes apply immediately, no restart. Select a plugin to configure it."
      />
      {folder ? (
        <p className="kova-settings-hint" title={`${folder}/.kova/plugins`}>
          Local plugins folder: {folder}/.kova/plugins
        </p>
      ) : null}
      <button
        type="button"
        className="kova-btn"
        title="Rescan the local plugins folder and reload changed plugins"
        disabled={reloading}
        onClick={reload}
      >
        {reloading ? 'Reloading…' : 'Reload'}
      </button>
      {errors.map((e) => (
        <LoadErrorCard key={`${e.id}:${e.stage}`} id={e.id} message={e.message} detail={e.detail} />
      ))}
      {plugins.map((p) => {
        const on = active.includes(p.id);
        return (
          <div
            key={p.id}
            className={`kova-plugin-row${pages.has(p.id) ? ' is-openable' : ''}`}
            data-plugin={p.id}
            onClick={() => pages.has(p.id) && openPage(p.id)}
          >
            <PluginIcon svg={p.icon} />
            <div className="kova-settings-row-text">
              <div className="kova-settings-label">
                {p.name}
                {p.badge ? <span className="kova-badge">{p.badge}</span> : null}
                {p.version ? <span className="kova-settings-hint"> v{p.version}</span> : null}
                <span className="kova-chip">{p.source === 'local' ? 'Local' : 'Built-in'}</span>
              </div>
              {p.description ? <div className="kova-settings-hint">{p.description}</div> : null}
            </div>
            <div className="kova-settings-control" onClick={(e) => e.stopPropagation()}>
              {p.source === 'local' && !isMobile ? (
                <button
                  type="button"
                  className="kova-btn kova-btn-danger"
                  title="Move the plugin folder to the system trash"
                  onClick={() => void confirmUninstall(p)}
                >
                  Uninstall
                </button>
              ) : null}
              {p.alwaysOn ? (
                <span className="kova-chip" title="Core plugin — always on">
                  Core
                </span>
              ) : (
                <SettingsToggle
                  label={p.name}
                  value={on}
                  onChange={() =>
                    void setPluginEnabled(p.id, on).catch((err) => console.error('[plugins] switch failed', err))
                  }
                />
              )}
            </div>
          </div>
        );
      })}
      <CommunityPluginsSection />
    </>
  );
}

type BrowserState = 'idle' | 'loading' | 'ready' | 'error';

const INSTALL_WARNING =
  'Community plugins are provided by their authors and run with the same reach as the app. Install only plugins you trust — at your own risk.';

export function CommunityPluginsSection() {
  const { plugins } = usePluginHost();
  const [state, setState] = useState<BrowserState>('idle');
  const [entries, setEntries] = useState<CommunityPluginEntry[]>([]);
  const [error, setError] = useState('');
  const [busyId, setBusyId] = useState<string | null>(null);

  const browse = () => {
    setState('loading');
    fetchCommunityIndex().then(
      (list) => {
        setEntries(list);
        setState('ready');
      },
      (err) => {
        setError(err instanceof Error ? err.message : String(err));
        setState('error');
      },
    );
  };

  const install = async (entry: CommunityPluginEntry, installed: PluginDefinition | undefined) => {
    const yes = await appConfirm({
      title: installed ? `Update ${entry.name} to v${entry.version}?` : `Install ${entry.name}?`,
      message: INSTALL_WARNING,
      detail: entry.repo,
      confirmLabel: installed ? 'Update' : 'Install',
    });
    if (!yes) return;
    setBusyId(entry.id);
    try {
      await installCommunityPlugin(entry);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      setError(`${installed ? 'Update' : 'Install'} '${entry.id}' failed: ${message}`);
      setState('error');
    } finally {
      setBusyId(null);
    }
  };

  return (
    <section className="kova-community">
      <h3 className="kova-settings-subheading">Community plugins</h3>
      <p className="kova-settings-hint">Built by the community, mostly with AI assistants — browse the public index.</p>
      {state !== 'ready' ? (
        <button type="button" className="kova-btn" disabled={state === 'loading'} onClick={browse}>
          {state === 'loading' ? 'Loading…' : 'Browse'}
        </button>
      ) : null}
      {state === 'error' ? <pre className="kova-plugin-error-detail is-error">{error}</pre> : null}
      {state === 'ready' && entries.length === 0 ? (
        <p className="kova-settings-hint">The index is empty right now.</p>
      ) : null}
      {state === 'ready'
        ? entries.map((entry) => {
            const installed = plugins.find((p) => p.id === entry.id);
            const installedVersion = installed ? (installed.version ?? '0.0.0') : null;
            const older = installedVersion !== null && compareVersions(installedVersion, entry.version) < 0;
            const busy = busyId === entry.id;
            return (
              <div key={entry.id} className="kova-plugin-row" data-community-plugin={entry.id}>
                <div className="kova-settings-row-text">
                  <div className="kova-settings-label">
                    {entry.name}
                    <span className="kova-settings-hint"> v{entry.version}</span>
                    {entry.author ? <span className="kova-settings-hint"> by {entry.author}</span> : null}
                  </div>
                  {entry.description ? <div className="kova-settings-hint">{entry.description}</div> : null}
                </div>
                <div className="kova-settings-control">
                  {installedVersion === null ? (
                    <button
                      type="button"
                      className="kova-btn"
                      disabled={busy}
                      onClick={() => void install(entry, undefined)}
                    >
                      {busy ? 'Installing…' : 'Install'}
                    </button>
                  ) : older ? (
                    <button
                      type="button"
                      className="kova-btn"
                      disabled={busy}
                      title={`Installed v${installed?.version ?? '?'} → update to v${entry.version}`}
                      onClick={() => void install(entry, installed)}
                    >
                      {busy ? 'Updating…' : `Update to v${entry.version}`}
                    </button>
                  ) : (
                    <span className="kova-settings-hint">Installed</span>
                  )}
                </div>
              </div>
            );
          })
        : null}
    </section>
  );
}

export function PluginPanelHost({ panel }: { panel: SettingsPage }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    let cleanup: void | (() => void);
    try {
      cleanup = panel.mount(element, mountContext);
    } catch (err) {
      console.error('[plugins] settings panel failed', err);
    }
    return () => {
      try {
        cleanup?.();
      } catch {
        // a failing clean-up still leaves the element empty
      }
      element.replaceChildren();
    };
  }, [panel]);
  return <div ref={ref} className="kova-plugin-panel" />;
}

export function PluginSettingsPage({ plugin, panel }: { plugin: PluginDefinition; panel: SettingsPage | undefined }) {
  const { active } = usePluginHost();
  const on = active.includes(plugin.id);
  return (
    <>
      <PageHeading
        title={
          <>
            {plugin.name}
            {plugin.badge ? <span className="kova-badge">{plugin.badge}</span> : null}
          </>
        }
      />
      {plugin.alwaysOn ? null : (
        <SettingsRow label="Enabled" hint="Turn this plugin on or off. Applies immediately.">
          <SettingsToggle
            label="Enabled"
            value={on}
            onChange={() => void setPluginEnabled(plugin.id, on).catch((err) => console.error('[plugins]', err))}
          />
        </SettingsRow>
      )}
      {panel ? (
        <PluginPanelHost panel={panel} />
      ) : (
        <p className="kova-settings-hint">This plugin has no additional settings.</p>
      )}
    </>
  );
}
