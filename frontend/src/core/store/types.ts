// The records the application state is made of: tabs, headings, bookmarks
// and the settings' fields.

export type TabKind = 'doc' | 'canvas' | 'web' | 'cloud' | 'author' | 'home';
export type ProtectMode = 'read' | 'write';

export interface Heading {
  level: number;
  text: string;
  id: string;
}

export interface Bookmark {
  docPath: string;
  docName: string;
  kind: 'heading' | 'doc' | 'folder';
  anchorId: string;
  anchorLabel: string;
  level?: number;
  createdAt: number;
}

export interface Tab {
  id: string;
  kind: TabKind;
  path: string;
  name: string;
  rawMarkdown: string;
  renderedHTML: string;
  headings: Heading[];
  documentTheme: string | null;
  documentLayout: string | null;
  bookChapter: number;
  editMode: boolean;
  docDirty: boolean;
  createdInApp: boolean;
  /** When the tab was made (ms since the epoch): a new document's default name comes from it. */
  createdAt?: number;
  docUndo: string[];
  docRedo: string[];
  sourceMode: boolean;
  protectMode: ProtectMode | null;
  protectPayload: string | null;
  protectHash: string | null;
  protectUnlocked: boolean;
  canvasSource: string | null;
  canvasDirty: boolean;
  canvasInlineDocTabId: string | null;
  canvasOwned: boolean;
  webRev: number;
  codeLang: string | null;
  renderedFor?: string;
  renderedKey?: string;
}

export interface PasswordPromptRequest {
  kind: 'unlock-edit' | 'protect-read' | 'protect-write' | 'unprotect';
  tabId: string;
}

export interface MirrorFields {
  currentFile: string | null;
  rawMarkdown: string;
  renderedHTML: string;
  headings: Heading[];
  documentTheme: string | null;
  documentLayout: string | null;
  docEditMode: boolean;
  docDirty: boolean;
  docSourceMode: boolean;
  docBookChapter: number;
}

export type UpdateMode = 'daily' | 'start' | 'manual';
export type ReadingWidth = 'comfortable' | 'full';
export type DocMode = 'read' | 'edit';

/** The saved settings that place and size the side bars, the panel and the sections. */
export interface LayoutFields {
  sidebarVisible: boolean;
  sidebarWidth: number;
  activityView: string;
  secondarySidebarVisible: boolean;
  secondarySidebarWidth: number;
  sideWidth: number;
  panelVisible: boolean;
  panelHeight: number;
  activePanelSection: string | null;
  statusBarVisible: boolean;
  sectionSizes: Record<string, number>;
  sectionCollapsed: Record<string, boolean>;
}

/** The saved settings apart from the layout: appearance, notes folder and switches. */
export interface PreferenceFields {
  theme: 'light' | 'dark';
  darkInk: number;
  fontSize: number;
  zephFolder: string | null;
  showWordCount: boolean;
  showTokenCount: boolean;
  showReadingTime: boolean;
  showAllFiles: boolean;
  showFileTree: boolean;
  showOpenableDocs: boolean;
  showHomeDiscover: boolean;
  starMap3d: boolean;
  updateMode: UpdateMode;
  autoInstallUpdates: boolean;
  offerCrashReports: boolean;
  readingHighlight: boolean;
  strictLineBreaks: boolean;
  defaultDocMode: DocMode;
  readingWidth: ReadingWidth;
  formatAsYouType: boolean;
  showFormatBubble: boolean;
  showBlockHandle: boolean;
  showEditIndicator: boolean;
  /** Address of the community plugin index. */
  communityIndexUrl: string;
}

export type SettingsFields = LayoutFields & PreferenceFields;
