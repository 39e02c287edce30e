// The six option pages of the settings dialog. Every control reads one store
// field and writes it through its setter at once; there is nothing to apply.

import { type ReactNode, useEffect, useState, useSyncExternalStore } from 'react';
import { FileText, Moon, Sun } from 'lucide-react';
import { commandRegistry, keymapRegistry } from '../../core/registries/registries';
import { DARK_INK_LEVELS, isMobile, useAppStore } from '../../core/store/appStore';
import { invoke, invokePlugin } from '../../core/channel/ipc';
import type { InstallChannelInfo } from '../../core/channel/commandTypes';
import { workspace } from '../../core/host/hostServices';
import {
  CloudAccountPage,
  checkForUpdates,
  initUpdateService,
  installPendingUpdate,
  openUpdateDownloadPage,
  restartApp,
  type UpdateStatus,
  updateStatus,
} from '../../core/seams';
import { PageHeading, Segmented, SettingsRow, SettingsToggle } from './controls';
import { shortcutRows } from './keyChips';
import { MAKER_SITE, openInBrowser as openMakerPage } from '../../core/host/makerSite';
import { CHANNEL_LABELS, nearestInkLevel, selfKeptUpdateNote, writeSwitch } from './settingsEffects';

export function openInBrowser(url: string): void {
  openMakerPage(url).catch((err) => console.error('[settings] opening a link failed', err));
}

type Switch = Parameters<typeof writeSwitch>[0];

function SwitchRow({ field, label, hint }: { field: Switch; label: string; hint: string }) {
  const value = useAppStore((s) => s[field]);
  return (
    <SettingsRow label={label} hint={hint}>
      <SettingsToggle label={label} value={value} onChange={(v) => writeSwitch(field, v)} />
    </SettingsRow>
  );
}

const GENERAL_SWITCHES: { field: Switch; label: string; hint: string }[] = [
  {
    field: 'showWordCount',
    label: 'Show word count',
    hint: 'Display "N words" in the Status Bar. CJK characters each count as one word.',
  },
  {
    field: 'showTokenCount',
    label: 'Show token count',
    hint: 'Display "~N tokens" in the Status Bar — an estimate; exact counts vary by model.',
  },
  { field: 'showReadingTime', label: 'Show reading time', hint: 'Display "X min read" in the Status Bar.' },
  {
    field: 'showFileTree',
    label: 'Show file tree',
    hint: 'Show the "Files" folder tree in the Explorer side bar. Off by default.',
  },
  {
    field: 'showOpenableDocs',
    label: 'Show all openable documents',
    hint: 'Also list text & source-code files Kova can open (.txt, .py, .js, .ts, .json, .css, .html, …) — code renders as a highlighted code block. Turns the file tree on.',
  },
  {
    field: 'showAllFiles',
    label: 'Show non-Markdown files',
    hint: 'List every file in the Explorer file tree (incl. binaries), not just .md/.mdx/.markdown.',
  },
  {
    field: 'showHomeDiscover',
    label: 'Show Discover on new tabs',
    hint: 'Fetch the latest published docs from Kova Cloud for the New Tab page. The update check is separate — see Settings › About.',
  },
  {
    field: 'starMap3d',
    label: 'Render 3D star maps',
    hint: 'Galaxy pages and the Kova Cloud page open with a 3D star map at the top. Turn this off on a machine that stutters, or if you would rather just see the lists — you can also flip it on the map itself. Full-screen maps you open on purpose still render.',
  },
  {
    field: 'readingHighlight',
    label: 'Highlighter in reading mode',
    hint: 'Selecting text while reading shows a highlighter button — one click saves a ==highlight== into the document.',
  },
  {
    field: 'strictLineBreaks',
    label: 'Strict line breaks',
    hint: 'On: a single newline inside a paragraph renders as a space (standard Markdown). Off: one Enter starts a new line, like Obsidian and Word. Books always follow standard Markdown.',
  },
];

export function GeneralSettingsPage() {
  const folder = useAppStore((s) => s.zephFolder);
  const choose = async () => {
    try {
      const picked = await workspace.pickFolder('Choose or create your Zeph notes folder');
      if (picked) useAppStore.getState().setZephFolder(picked);
    } catch (err) {
      console.error('[settings] folder dialog failed', err);
    }
  };
  return (
    <>
      <PageHeading title="General" sub="Status Bar reading stats for the open document." />
      {GENERAL_SWITCHES.map((s) => (
        <SwitchRow key={s.field} {...s} />
      ))}
      <h3 className="kova-settings-subheading">Zeph folder</h3>
      <p className="kova-settings-hint">
        New blank documents save here on first save, and the folder is indexed into Zeph.
      </p>
      <div className="kova-settings-folder">
        <span className="kova-settings-folder-path" title={folder ?? ''}>
          {folder ? folder : 'Not set — chosen on first save'}
        </span>
        <button type="button" className="kova-btn" onClick={() => void choose()}>
          {folder ? 'Change…' : 'Choose…'}
        </button>
      </div>
    </>
  );
}

export function AppearanceSettingsPage() {
  const theme = useAppStore((s) => s.theme);
  const darkInk = useAppStore((s) => s.darkInk);
  const readingWidth = useAppStore((s) => s.readingWidth);
  const s = useAppStore.getState;
  const checked = nearestInkLevel(darkInk);
  return (
    <>
      <PageHeading title="Appearance" sub="Choose how Kova MD looks." />
      <SettingsRow label="Theme">
        <Segmented
          label="Theme"
          value={theme}
          onChange={(v) => s().setTheme(v)}
          choices={[
            { value: 'light', label: 'Light', icon: <Sun size={14} aria-hidden /> },
            { value: 'dark', label: 'Dark', icon: <Moon size={14} aria-hidden /> },
          ]}
        />
      </SettingsRow>
      {theme === 'dark' ? (
        <SettingsRow label="Reading text brightness" hint="How white the document text is in the dark theme.">
          <span className="kova-ink-sample">Aa 文字</span>
          <div className="kova-segmented" role="radiogroup" aria-label="Reading text brightness">
            {DARK_INK_LEVELS.map((level) => (
              <button
                key={level.value}
                type="button"
                role="radio"
                aria-checked={level.value === checked}
                className={`kova-segment${level.value === checked ? ' is-current' : ''}`}
                onClick={() => s().setDarkInk(level.value)}
              >
                {level.label}
              </button>
            ))}
          </div>
        </SettingsRow>
      ) : null}
      {isMobile ? null : (
        <SettingsRow
          label="Reading width"
          hint="Comfortable keeps a readable column; Full width fills the pane for wide tables and charts."
        >
          <Segmented
            label="Reading width"
            value={readingWidth}
            onChange={(v) => s().setReadingWidth(v)}
            choices={[
              { value: 'comfortable', label: 'Comfortable' },
              { value: 'full', label: 'Full width' },
            ]}
          />
        </SettingsRow>
      )}
    </>
  );
}

export function KeyboardSettingsPage() {
  const bindings = useSyncExternalStore(keymapRegistry.subscribe, keymapRegistry.getBindings);
  const commands = useSyncExternalStore(commandRegistry.subscribe, commandRegistry.getCommands);
  return (
    <>
      <PageHeading
        title="Keyboard shortcuts"
        sub="Every shortcut runs a command — the same ones the Command Palette lists. Customization comes later."
      />
      <div className="kova-shortcuts">
        {shortcutRows(bindings, commands).map((row) => (
          <div key={row.command} className="kova-shortcut-row">
            <span>{row.title}</span>
            <span className="kova-shortcut-chips">
              {row.chips.map((chip) => (
                <kbd key={chip} className="kova-key-chip">
                  {chip}
                </kbd>
              ))}
            </span>
          </div>
        ))}
      </div>
    </>
  );
}

const EDITOR_SWITCHES: { field: Switch; label: string; hint: string }[] = [
  {
    field: 'formatAsYouType',
    label: 'Format as you type',
    hint: 'Typing "# ", "- ", "> ", "1. " at the start of a line converts it instantly; closing **bold** or ==highlight== formats it. Off = no conversion while typing — markers still apply when you leave the block.',
  },
  {
    field: 'showFormatBubble',
    label: 'Formatting menu on selection',
    hint: 'Selecting text while editing shows the bold/italic/link bubble. The reading-mode highlighter has its own switch in General.',
  },
  {
    field: 'showBlockHandle',
    label: 'Block handle',
    hint: 'A handle beside the focused block — click it to turn the block into a heading, list, or quote.',
  },
  {
    field: 'showEditIndicator',
    label: 'Editing frame',
    hint: 'An accent outline around the page while edit mode is on, so reading and editing never look alike.',
  },
];

export function EditorSettingsPage() {
  const mode = useAppStore((s) => s.defaultDocMode);
  return (
    <>
      <PageHeading title="Editor" sub="How editing behaves. Reading mode is untouched by everything here." />
      <SettingsRow
        label="Open documents in"
        hint={
          mode === 'read'
            ? 'Documents open read-only; switch to editing from the toolbar.'
            : 'Documents open ready to edit. Protected, canvas and book documents still open reading.'
        }
      >
        <Segmented
          label="Open documents in"
          value={mode}
          onChange={(v) => useAppStore.getState().setDefaultDocMode(v)}
          choices={[
            { value: 'read', label: 'Reading' },
            { value: 'edit', label: 'Editing', icon: <FileText size={14} aria-hidden /> },
          ]}
        />
      </SettingsRow>
      {EDITOR_SWITCHES.map((s) => (
        <SwitchRow key={s.field} {...s} />
      ))}
    </>
  );
}

export function CloudSettingsPage() {
  return <CloudAccountPage />;
}

type ChannelInfo = InstallChannelInfo;

const UPDATE_MODE_HINTS = {
  daily: 'Check once a day while Kova MD is running.',
  start: 'Check only when Kova MD starts.',
  manual: 'Never check on its own — Check now still works whenever you want it.',
} as const;

function idleHint(channel: string | undefined): string {
  if (channel === 'deb')
    return 'Installing a new version runs the system package manager, so Linux will ask for your password.';
  if (channel === 'msstore')
    return 'New versions install through the Microsoft Store — Check now tells you when one is ready.';
  return 'Ask Kova Cloud right now.';
}

function useUpdateStatus(): UpdateStatus {
  return useSyncExternalStore(updateStatus.subscribe, updateStatus.get);
}

function updateLine(status: UpdateStatus, channel: string | undefined): ReactNode {
  switch (status.kind) {
    case 'checking':
      return 'Checking…';
    case 'uptodate':
      return 'Kova MD is up to date.';
    case 'available':
      return (
        <>
          Version {status.version} is available.
          {status.notes ? <span className="kova-update-notes">{status.notes}</span> : null}
        </>
      );
    case 'downloading':
      return status.pct === null ? `Downloading ${status.version}…` : `Downloading ${status.version} — ${status.pct}%`;
    case 'installed':
      return `Version ${status.version} installed. Restart to use it.`;
    case 'error':
      return (
        <>
          Couldn’t check for updates.
          <br />
          {status.message}
        </>
      );
    default:
      return idleHint(channel);
  }
}

const logFailure = (promise: Promise<void>) =>
  void promise.catch((err) => console.error('[settings] update action failed', err));

function UpdateAction({ status, channel }: { status: UpdateStatus; channel: ChannelInfo | null }) {
  const busy = status.kind === 'checking' || status.kind === 'downloading';
  let label = 'Check now';
  let act = () => logFailure(checkForUpdates('inline'));
  if (status.kind === 'available' && channel?.canSelfUpdate) {
    label = 'Install';
    act = () => logFailure(installPendingUpdate());
  } else if (status.kind === 'available') {
    label = channel?.id === 'msstore' ? 'Open Store' : 'Download';
    act = () => logFailure(openUpdateDownloadPage());
  } else if (status.kind === 'installed') {
    label = 'Restart now';
    act = () => logFailure(restartApp());
  } else if (busy) {
    label = status.kind === 'checking' ? 'Checking…' : 'Downloading…';
  }
  return (
    <button type="button" className="kova-btn" disabled={busy} onClick={act}>
      {label}
    </button>
  );
}

export function AboutSettingsPage() {
  const [version, setVersion] = useState('');
  const [channel, setChannel] = useState<ChannelInfo | null>(null);
  const status = useUpdateStatus();
  const updateMode = useAppStore((s) => s.updateMode);
  const s = useAppStore.getState;
  useEffect(() => {
    invokePlugin<string>('app', 'version').then(setVersion, () => {});
    invoke('install_channel').then(setChannel, () => {});
  }, []);
  const label = channel ? (CHANNEL_LABELS[channel.id] ?? channel.id) : '';
  return (
    <>
      <PageHeading title="About" sub="Version, install source, and updates." />
      <div className="kova-about-product">
        <button type="button" className="kova-link" onClick={() => openInBrowser(MAKER_SITE)}>
          Kova MD
        </button>
        <span>{version ? `Version ${version}` : ''}</span>
        <span className="kova-settings-hint">{label ? `Installed from: ${label}` : '\u00a0'}</span>
      </div>
      <h3 className="kova-settings-subheading">Updates</h3>
      {channel && !channel.shouldCheck ? (
        <p className="kova-settings-hint">{selfKeptUpdateNote(channel.id, label)}</p>
      ) : (
        <>
          <SettingsRow label="Check automatically" hint={UPDATE_MODE_HINTS[updateMode]}>
            <Segmented
              label="Check automatically"
              value={updateMode}
              onChange={(v) => {
                s().setUpdateMode(v);
                initUpdateService();
              }}
              choices={[
                { value: 'daily', label: 'Daily' },
                { value: 'start', label: 'On start' },
                { value: 'manual', label: 'Never' },
              ]}
            />
          </SettingsRow>
          <SettingsRow label="Check for updates" hint={updateLine(status, channel?.id)}>
            <UpdateAction status={status} channel={channel} />
          </SettingsRow>
          {channel?.canSelfUpdate ? (
            <SwitchRow
              field="autoInstallUpdates"
              label="Install updates automatically"
              hint="Download and install new versions without asking. Off = Kova MD still checks daily, but always asks before touching itself."
            />
          ) : null}
        </>
      )}
      <h3 className="kova-settings-subheading">Kova MD</h3>
      <SwitchRow
        field="offerCrashReports"
        label="Offer to send crash reports"
        hint="If Kova MD crashed, ask on next start whether to send the crash details. Every offer shows the exact redacted text first, and never sends on its own."
      />
      <SettingsRow
        label="Feedback & ideas"
        hint="Bugs, feature requests, improvements — in your own words, no account needed."
      >
        <button type="button" className="kova-btn" onClick={() => openInBrowser(`${MAKER_SITE}/feedback`)}>
          Feedback…
        </button>
      </SettingsRow>
      <SettingsRow label="Guide tour" hint="A two-minute walkthrough of the library, tabs, editing and sync.">
        <button
          type="button"
          className="kova-btn"
          onClick={() => {
            s().setSettingsOpen(false);
            s().setAboutOpen(false);
            commandRegistry.execute('kova.core.startTour').catch((err) => console.error('[settings] tour', err));
          }}
        >
          Take the tour
        </button>
      </SettingsRow>
      <button type="button" className="kova-link" onClick={() => openInBrowser(`${MAKER_SITE}/legal/terms`)}>
        License
      </button>
      <p className="kova-settings-hint">Kova MD is offered under the terms linked above.</p>
    </>
  );
}
