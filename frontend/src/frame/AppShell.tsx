// The application component: runs the settings and renderer hooks, hands its
// document operations to the host API, starts the plugin system, and listens
// to everything that brings documents in.

import { useEffect } from 'react';
import { bootstrapPlugins } from './commands/bootstrap';
import { useAppStore } from '../core/store/appStore';
import { tabKindOf } from '../core/registries/tabKinds';
import { openFile, saveActiveDoc, saveDocTab, saveTabAs } from '../core/documents/documents';
import { noteLaunchDocumentSettled, readLaunchDocument } from '../core/documents/launchDocument';
import { provideHostServices } from '../core/host/hostServices';
import { installLinkGuard } from '../core/host/linkGuard';
import { forgetClosedTabs } from '../core/host/protectionPasswords';
import { DocumentTitleHeader } from './DocumentTitleHeader';
import { initUpdateService, maybeOfferCrashReport } from '../core/seams';
import { setDocTitleLine, showWholeDocument, useDocumentRenderer, useDocumentTheme } from '../render';
import {
  useBookmarksPersistence,
  useRecentFilesPersistence,
  useSettingsPersistence,
  whenSettingsLoaded,
} from '../core/store/settingsPersistence';
import {
  installCloseGuard,
  installContextMenuSuppression,
  installDeepLinks,
  installFileEvents,
  installKeyboard,
  installLeavePrompt,
  installResumeCheck,
  installWatcherHandOver,
} from '../core/channel/shellEvents';
import { Workbench } from './Workbench';

const CRASH_OFFER_DELAY_MS = 8000;

setDocTitleLine(DocumentTitleHeader);

const hostOperations = {
  openFile,
  saveDocTab,
  saveActiveDoc,
  saveTabAs,
  print: () => {
    showWholeDocument();
    window.print();
  },
};

let launchDocumentAsked = false;

export const LAUNCH_DOCUMENT_SHOWN_MARK = 'kova:launch-document-shown';

/** Settles once the active tab shows a rendering (or has nothing to render), at most after `limitMs`. */
function whenActiveTabRendered(limitMs = 10_000): Promise<void> {
  const rendered = () => {
    const s = useAppStore.getState();
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    return !tab || tab.kind !== 'doc' || tab.rawMarkdown === '' || tab.renderedHTML !== '';
  };
  if (rendered()) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      stop();
      resolve();
    };
    const timer = setTimeout(done, limitMs);
    const stop = useAppStore.subscribe(() => {
      if (rendered()) done();
    });
  });
}

/**
 * The launch document is handed out once per process; asking again would only
 * get null. It opens once the settings are in, so that it opens in the user's
 * default mode and above a first run's welcome document.
 */
async function openLaunchDocument(): Promise<void> {
  if (launchDocumentAsked) return;
  launchDocumentAsked = true;
  try {
    const [launch] = await Promise.all([readLaunchDocument(), whenSettingsLoaded()]);
    if (!launch) return;
    performance.mark('kova:launch-document-asked');
    await openFile(launch.path, launch.text);
    performance.mark('kova:launch-document-opened');
    await whenActiveTabRendered();
    await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
    performance.mark(LAUNCH_DOCUMENT_SHOWN_MARK);
  } catch (err) {
    console.error('[boot] launch document failed', err);
  } finally {
    noteLaunchDocumentSettled();
  }
}

/** Leaving edit mode saves the document that was being edited, when it has a file and changes. */
function installSaveOnLeavingEditMode(): () => void {
  let editedTabId: string | null = null;
  return useAppStore.subscribe((s, prev) => {
    if (s.docEditMode) editedTabId = s.activeTabId;
    if (!prev.docEditMode || s.docEditMode) return;
    const tab = s.tabs.find((t) => t.id === (editedTabId ?? s.activeTabId));
    editedTabId = null;
    const kind = tab && tabKindOf(tab);
    if (tab && kind?.save && tab.path && kind.dirty(tab)) kind.save(tab.id).catch(() => {});
  });
}

function installPasswordUpkeep(): () => void {
  return useAppStore.subscribe((s, prev) => {
    if (s.tabs !== prev.tabs) forgetClosedTabs(s.tabs.map((t) => t.id));
  });
}

export function AppShell() {
  useSettingsPersistence();
  useRecentFilesPersistence();
  useBookmarksPersistence();
  useDocumentRenderer();
  useDocumentTheme();
  provideHostServices(hostOperations);

  useEffect(() => {
    const stops = [installContextMenuSuppression()];
    bootstrapPlugins();
    initUpdateService();
    const crashTimer = setTimeout(maybeOfferCrashReport, CRASH_OFFER_DELAY_MS);
    stops.push(installFileEvents());
    void openLaunchDocument();
    stops.push(
      installResumeCheck(),
      installLinkGuard(),
      installDeepLinks(),
      installWatcherHandOver(),
      installKeyboard(),
      installLeavePrompt(),
      installCloseGuard(),
      installSaveOnLeavingEditMode(),
      installPasswordUpkeep(),
    );
    return () => {
      clearTimeout(crashTimer);
      stops.forEach((stop) => stop());
    };
  }, []);

  return <Workbench openFile={openFile} />;
}
