// The "Plugins" group of the settings dialog: the list of every known plugin
// with its switch, and one page per active plugin with its own panel.

import { useEffect, useRef, useSyncExternalStore } from 'react';
import { Puzzle } from 'lucide-react';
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

export function PluginsManagePage({ openPage, pages }: { openPage(id: string): void; pages: ReadonlySet<string> }) {
  const { plugins, active } = usePluginHost();
  const folder = useAppStore((s) => s.zephFolder);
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
    </>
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
