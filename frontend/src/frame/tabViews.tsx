// The views of the tab kinds the frame draws itself (documents, the home page
// and web pages), how a document tab is saved, and the frame's own seam views
// (palette, settings, About, status bar). Registered once by the app before the first render.

import { lazy, Suspense } from 'react';
import { saveDocTab } from '../core/documents/documents';
import { useAppStore } from '../core/store/appStore';
import { registerTabKind, type TabViewProps } from '../core/registries/tabKinds';
import { CanvasView, SourceEditor, UnlockPrompt, isCanvasDocument, provideSeamViews } from '../core/seams';
import { AboutDialog } from './AboutDialog';
import { CommandPalette } from './palette/CommandPalette';
import { StatusBar } from './StatusBar';
import { DocumentView } from '../render';
import { HomePage } from './HomePage';
import { WebTab } from './WebTab';

// The settings pages load when the dialog first opens; the start page boots without them.
const LoadedSettingsDialog = lazy(() =>
  import('./settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })),
);

function SettingsDialog() {
  // Rendered while closed, the lazy dialog would load with the first frame.
  const open = useAppStore((s) => s.settingsOpen);
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <LoadedSettingsDialog />
    </Suspense>
  );
}

function DocumentTabView({ tab }: TabViewProps) {
  if (tab.protectMode === 'read' && !tab.protectUnlocked) return <UnlockPrompt tabId={tab.id} />;
  if (tab.editMode && (tab.sourceMode || tab.codeLang !== null)) return <SourceEditor />;
  if (tab.editMode && isCanvasDocument(tab.rawMarkdown)) return <CanvasView tabId={tab.id} active />;
  return <DocumentView />;
}

function HomeTabView({ tab, openFile }: TabViewProps) {
  return <HomePage openFile={openFile} homeTabId={tab.id} />;
}

function WebTabView({ tab, active }: TabViewProps) {
  return <WebTab path={tab.path} active={active} rev={tab.webRev} />;
}

/** The frame's own tab views and the overlays and bars it draws through seam views. */
export function registerFrameTabViews(): void {
  provideSeamViews({ CommandPalette, SettingsDialog, AboutDialog, StatusBar });
  registerTabKind({ id: 'doc', view: DocumentTabView, save: (tabId) => saveDocTab(tabId) });
  registerTabKind({ id: 'home', view: HomeTabView });
  registerTabKind({ id: 'web', view: WebTabView });
}
