// The settings dialog: a navigation of the option pages and the plugin pages
// beside the page shown. Closes on its button or a click on the backdrop.

import { type ReactNode, useEffect, useState } from 'react';
import { Cloud, FileText, Info, Keyboard, Palette, SlidersHorizontal, X } from 'lucide-react';
import { useAppStore } from '../../core/store/appStore';
import { ModalBackdrop } from '../ModalBackdrop';
import {
  AboutSettingsPage,
  AppearanceSettingsPage,
  CloudSettingsPage,
  EditorSettingsPage,
  GeneralSettingsPage,
  KeyboardSettingsPage,
} from './optionPages';
import { PluginIcon, PluginSettingsPage, PluginsManagePage, usePluginHost, useSettingsPanels } from './pluginPages';
import { type OptionPage, forgetOpeningPage, openingPage, resolvePage } from './settingsEffects';

const ICON = 16;

const OPTION_ENTRIES: { id: OptionPage; label: string; icon: ReactNode; page: () => ReactNode }[] = [
  { id: 'general', label: 'General', icon: <SlidersHorizontal size={ICON} />, page: () => <GeneralSettingsPage /> },
  { id: 'appearance', label: 'Appearance', icon: <Palette size={ICON} />, page: () => <AppearanceSettingsPage /> },
  { id: 'keyboard', label: 'Keyboard', icon: <Keyboard size={ICON} />, page: () => <KeyboardSettingsPage /> },
  { id: 'editor', label: 'Editor', icon: <FileText size={ICON} />, page: () => <EditorSettingsPage /> },
  { id: 'cloud', label: 'Cloud', icon: <Cloud size={ICON} />, page: () => <CloudSettingsPage /> },
  { id: 'about', label: 'About', icon: <Info size={ICON} />, page: () => <AboutSettingsPage /> },
];

function NavButton({
  current,
  label,
  icon,
  onClick,
}: {
  current: boolean;
  label: string;
  icon: ReactNode;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      className={`kova-settings-nav-item${current ? ' is-current' : ''}`}
      aria-current={current ? 'page' : undefined}
      title={label}
      onClick={onClick}
    >
      {icon}
      <span>{label}</span>
    </button>
  );
}

function SettingsCard({ close }: { close(): void }) {
  const [requested, setRequested] = useState(openingPage);
  useEffect(forgetOpeningPage, []);
  const { plugins, active } = usePluginHost();
  const panels = useSettingsPanels();
  const pluginEntries = plugins.filter(
    (p) => active.includes(p.id) && (!p.alwaysOn || panels.some((panel) => panel.pluginId === p.id)),
  );
  const pluginPages = new Set(pluginEntries.map((p) => p.id));
  const page = resolvePage(requested, pluginPages);
  const option = OPTION_ENTRIES.find((e) => e.id === page);
  const plugin = pluginEntries.find((p) => p.id === page);
  return (
    <div className="kova-settings-card" role="dialog" aria-label="Settings" onClick={(e) => e.stopPropagation()}>
      <nav className="kova-settings-nav">
        <div className="kova-settings-group">Options</div>
        {OPTION_ENTRIES.map((e) => (
          <NavButton
            key={e.id}
            current={page === e.id}
            label={e.label}
            icon={e.icon}
            onClick={() => setRequested(e.id)}
          />
        ))}
        <div className="kova-settings-group">Plugins</div>
        <NavButton
          current={page === 'plugins-manage'}
          label="Manage"
          icon={<SlidersHorizontal size={ICON} />}
          onClick={() => setRequested('plugins-manage')}
        />
        {pluginEntries.map((p) => {
          const panel = panels.find((x) => x.pluginId === p.id);
          return (
            <NavButton
              key={p.id}
              current={page === p.id}
              label={p.name}
              icon={<PluginIcon svg={p.icon ?? panel?.icon} />}
              onClick={() => setRequested(p.id)}
            />
          );
        })}
      </nav>
      <section className="kova-settings-content" data-settings-page={page}>
        {option ? (
          option.page()
        ) : plugin ? (
          <PluginSettingsPage plugin={plugin} panel={panels.find((x) => x.pluginId === plugin.id)} />
        ) : (
          <PluginsManagePage openPage={setRequested} pages={pluginPages} />
        )}
      </section>
      <button type="button" className="kova-settings-close" aria-label="Close settings" title="Close" onClick={close}>
        <X size={18} />
      </button>
    </div>
  );
}

export function SettingsDialog() {
  const open = useAppStore((s) => s.settingsOpen);
  if (!open) return null;
  const close = () => useAppStore.getState().setSettingsOpen(false);
  return (
    <ModalBackdrop onClose={close} className="kova-settings-backdrop">
      <SettingsCard close={close} />
    </ModalBackdrop>
  );
}
