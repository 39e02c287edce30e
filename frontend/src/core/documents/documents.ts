// The shell's document operations: open a document into a tab, save a tab
// (new documents get a derived name in the notes folder), save as, and the
// notes folder itself.

import { tabKindOf } from '../registries/tabKinds';
import { isMobile, type Tab, useAppStore } from '../store/appStore';
import { backendCommands } from '../channel/backendCommands';
import { appAlert, appConfirm } from '../host/confirm';
import { revealElement } from '../host/scrollRestore';
import { invokePlugin } from '../channel/ipc';
import {
  conflictedCopyName,
  defaultNoteName,
  displayNameForPath,
  rememberUriTitle,
  tabCreationDate,
  timestampSuffix,
  titleFromText,
} from '../paths/naming';
import { diskHashOf, noteDiskText, noteFileMissing, textSha256Hex, wasWrittenBySync } from './diskBase';
import { isUri } from '../paths/paths';
import { protectPasswordFor, setProtectPassword } from '../host/protectionPasswords';
import {
  buildReadProtectedText,
  canvasDocumentFromLines,
  detectProtection,
  isCanvasDocument,
  syncSavedDocToCloud,
  zephPersist,
} from '../seams';
import { isCloudDocPath, readFrontMatterFields, resolveDocLayout, stripFrontMatter } from '../frontmatter';

const MARKDOWN_ANCHOR = /^(.*\.(?:md|mdx|markdown))#(.+)$/i;
const MARKDOWN_NAME = /\.(md|mdx|markdown)$/i;
const ANCHOR_RETRIES = 40;
const ANCHOR_RETRY_MS = 50;
const ERROR_DETAIL_LIMIT = 300;

export const isMarkdownPath = (path: string) => MARKDOWN_NAME.test(path);

const store = useAppStore.getState;

/** Moves the open-document watcher; ordering matters, failures do not. */
export async function rewatch(path: string | null): Promise<void> {
  try {
    await backendCommands.unwatchFile();
    if (path) await backendCommands.watchFile(path);
  } catch (err) {
    console.debug('[watch] re-watch failed', err);
  }
}

function scrollToAnchor(anchor: string | null, attemptsLeft = ANCHOR_RETRIES): void {
  if (!anchor || typeof document === 'undefined') return;
  const element = document.getElementById(anchor);
  if (element) {
    revealElement(element, { behavior: 'smooth', block: 'start' });
  } else if (attemptsLeft > 0) {
    setTimeout(() => scrollToAnchor(anchor, attemptsLeft - 1), ANCHOR_RETRY_MS);
  }
}

export async function readUri(uri: string): Promise<string> {
  return invokePlugin<string>('fs', 'read_text_file', { path: uri });
}

function givesLayout(text: string): boolean {
  const layout = readFrontMatterFields(text).find((f) => f.key === 'layout')?.value;
  return resolveDocLayout(layout ?? null, 'doc', stripFrontMatter(text)) !== null;
}

/**
 * Opens a document into a tab, or shows its tab when it is open. `readAhead` is its text, read
 * already under `requested`, which is then canonical.
 */
export async function openFile(requested: string, readAhead?: Promise<string>): Promise<void> {
  const split = MARKDOWN_ANCHOR.exec(requested);
  let path = split ? split[1] : requested;
  const anchor = split ? split[2] : null;
  try {
    if (!isUri(path) && !readAhead) path = await backendCommands.canonicalizePath(path);
    const s = store();
    const open = s.tabs.find((t) => t.path === path);
    if (open) {
      if (open.id === s.sideTabId) s.focusSide();
      else s.setActiveTab(open.id);
      if (!isUri(path)) await rewatch(path);
      scrollToAnchor(anchor);
      return;
    }
    let text: string;
    let unwatched: Promise<unknown> | null = null;
    if (isUri(path)) text = await (readAhead ?? readUri(path));
    else {
      // Neither the read nor the tab waits for the old watcher to go: each is a round trip
      // through the channel, and at start-up, while the window comes up, one took 20-110 ms.
      // The new watcher is asked for only once the old one has gone.
      unwatched = backendCommands.unwatchFile();
      unwatched.catch(() => {});
      text = await (readAhead ?? backendCommands.readFile(path));
    }
    // For the benches: the text has reached the page.
    performance.mark('kova:document-read');
    rememberUriTitle(path, text);
    const tabId = store().addTab(path, text, displayNameForPath(path));
    if (!isUri(path)) noteDiskText(tabId, text);
    if (isMobile) store().setSidebarVisible(false);
    const protection = detectProtection(text);
    if (protection) store().setDocProtection(tabId, lockedFields(protection));
    store().addRecentFile(path);
    const tab = store().tabs.find((t) => t.id === tabId);
    if (
      !protection &&
      store().defaultDocMode === 'edit' &&
      tab &&
      !tab.codeLang &&
      !isCanvasDocument(text) &&
      !givesLayout(text)
    ) {
      store().setDocEditMode(tabId, true);
    }
    if (unwatched) {
      await unwatched;
      await backendCommands.watchFile(path);
    }
    scrollToAnchor(anchor);
  } catch (err) {
    console.error('Failed to load file', err);
    await reportOpenFailure(path, err);
  }
}

function lockedFields(protection: NonNullable<ReturnType<typeof detectProtection>>) {
  return {
    protectMode: protection.mode,
    protectPayload: protection.mode === 'read' ? protection.payload : null,
    protectHash: protection.mode === 'write' ? protection.hash : null,
    protectUnlocked: false,
  };
}

/**
 * Puts a file's new text into its tab and locks it again when the text is protected.
 * An unlocked read-protected tab whose file still holds the same payload keeps its
 * decrypted text: only the file's outer front matter changed (a document id was
 * written into it), and locking there would throw away the reader's place.
 */
export function applyReloadedText(tabId: string, text: string): void {
  const tab = store().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  if (!isUri(tab.path)) noteDiskText(tabId, text);
  const protection = detectProtection(text);
  const samePayload = protection?.mode === 'read' && protection.payload === tab.protectPayload;
  if (tab.protectMode === 'read' && tab.protectUnlocked && samePayload) return;
  if (tab.editMode) textReplaced?.(tabId, text);
  store().updateDocTabMarkdown(tabId, text);
  if (protection) {
    setProtectPassword(tabId, null);
    store().setDocProtection(tabId, lockedFields(protection));
  } else if (tab.protectMode) {
    setProtectPassword(tabId, null);
    store().setDocProtection(tabId, {
      protectMode: null,
      protectPayload: null,
      protectHash: null,
      protectUnlocked: false,
    });
  }
}

async function reportOpenFailure(path: string, err: unknown): Promise<void> {
  const s = store();
  const wasRecent = s.recentFiles.includes(path);
  if (wasRecent) s.setRecentFiles(s.recentFiles.filter((p) => p !== path));
  if (path.startsWith('content://')) {
    await appAlert(
      'Kova MD',
      'This file can no longer be opened — its access permission expired, so it was removed from Recent. Use Open File to pick it again.',
    );
    return;
  }
  let exists = true;
  try {
    exists = await backendCommands.pathExists(path);
  } catch {
    // a failing check counts as existing
  }
  const message = exists
    ? `Failed to open file: ${errorText(err)}`
    : `This file no longer exists${wasRecent ? ', so it was removed from Recent' : ''}. It may have been moved, renamed, or deleted.`;
  await appAlert('Kova MD', message, path);
}

export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The documents folder (else home), as the path plugin knows it. */
export async function documentsFolder(): Promise<string> {
  try {
    return await invokePlugin<string>('path', 'resolve_directory', { directory: 'Document' });
  } catch {
    return invokePlugin<string>('path', 'resolve_directory', { directory: 'Home' });
  }
}

export async function ensureZephFolder(): Promise<string | null> {
  const { zephFolder } = store();
  if (zephFolder) {
    let exists = false;
    try {
      exists = await backendCommands.pathExists(zephFolder);
    } catch {
      // a failing check counts as missing
    }
    if (exists) return zephFolder;
  }
  if (isMobile) {
    const folder = await invokePlugin<string>('path', 'resolve_directory', { directory: 'AppLocalData', path: 'Zeph' });
    await backendCommands.createDir(folder);
    store().setZephFolder(folder);
    return folder;
  }
  const base = await documentsFolder();
  const folder = `${base.replace(/[\\/]+$/, '')}/Kova Notes`;
  await backendCommands.createDir(folder).catch(() => false);
  store().setZephFolder(folder);
  zephPersist
    .chartFolder(folder)
    .catch((err) => console.error('Zeph: charting the default notes folder failed (non-fatal)', err));
  return folder;
}

const isAbsolute = (path: string) => /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('/');

/** The folder a new document goes into, created when a folder text was given. */
async function newDocumentFolder(folderText: string | undefined): Promise<string | null> {
  const given = (folderText ?? '').trim().replace(/[\\/]+$/, '');
  if (given && isAbsolute(given)) {
    await backendCommands.createDir(given).catch(() => false);
    return given;
  }
  const notes = await ensureZephFolder();
  if (notes === null) return null;
  if (!given) return notes;
  const separator = notes.includes('\\') ? '\\' : '/';
  const folder = `${notes.replace(/[\\/]+$/, '')}${separator}${given.replace(/^[\\/]+/, '')}`;
  await backendCommands.createDir(folder).catch(() => false);
  return folder;
}

export function newDocumentBaseName(
  tab: Pick<Tab, 'name' | 'rawMarkdown'> & Partial<Pick<Tab, 'protectMode' | 'createdAt'>>,
  now: Date = new Date(),
): string {
  let base = 'untitled';
  if (tab.name && tab.name !== 'untitled') {
    const last = (tab.name.split(/[\\/]/).pop() ?? '').replace(/\.md$/i, '');
    base = titleFromText(last) || 'untitled';
  }
  // An encrypted document's file name must not give away its first line.
  if (base === 'untitled') base = tab.protectMode === 'read' ? '' : titleFromText(tab.rawMarkdown);
  return base || defaultNoteName(tabCreationDate(tab, now));
}

const MAX_NAME_ATTEMPTS = 1000;

/**
 * Creates the new document under the first free name: base.md, then
 * base-<stamp>.md, then base-<stamp>-2.md and so on. Each name is taken with
 * an exclusive create, so an existing file is never overwritten.
 */
export async function createUnderFreeName(
  folder: string,
  base: string,
  text: string,
  now: Date = new Date(),
): Promise<string> {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  const prefix = `${folder}${separator}`;
  const stamped = `${base}-${timestampSuffix(now)}`;
  for (let attempt = 0; attempt < MAX_NAME_ATTEMPTS; attempt++) {
    const name = attempt === 0 ? base : attempt === 1 ? stamped : `${stamped}-${attempt}`;
    const path = `${prefix}${name}.md`;
    if (await backendCommands.ensureFile(path, text)) return path;
  }
  throw new Error(`no free file name for "${base}" in ${folder}`);
}

let pendingEditFlush: ((tabId: string, commit?: boolean) => boolean) | null = null;

/**
 * The in-place editor writes the block being typed into back into the tab's text here. A save
 * calls it before it reads the text: the editor's own commit when the block loses the focus
 * comes a task later, after the file was written without that block's typing. The flush answers
 * false when some typing could not be written back into the text (the editor tells the user);
 * asked with `commit` false, for a tab not shown, it only answers.
 */
export function setPendingEditFlush(flush: ((tabId: string, commit?: boolean) => boolean) | null): void {
  pendingEditFlush = flush;
}

let heldTyping: ((tabId: string) => Promise<void>) | null = null;

/** The in-place editor tells a save when the keys it holds across a render are in their block. */
export function setHeldTypingWait(wait: ((tabId: string) => Promise<void>) | null): void {
  heldTyping = wait;
}

let uncommittedTyping: ((tabId: string) => string | null) | null = null;

/** The in-place editor tells the tab's text with the typing it has not written back yet. */
export function setUncommittedTypingReader(read: ((tabId: string) => string | null) | null): void {
  uncommittedTyping = read;
}

let textReplaced: ((tabId: string, text: string) => void) | null = null;

/** The in-place editor keeps its caret when a tab's text is replaced from its file. */
export function setTextReplacedHook(hook: ((tabId: string, text: string) => void) | null): void {
  textReplaced = hook;
}

/** The tab's text with typing not written back yet (for keeping it through a crash); null: none. */
export function textWithUncommittedTyping(tabId: string): string | null {
  return uncommittedTyping?.(tabId) ?? null;
}

/** Ends in-place editing of the active tab with what was typed in its text; false when some stays out. */
function finishEditing(tabId: string): boolean {
  // A tab not shown has nothing to write back, but may still hold typing that was refused.
  if (store().activeTabId !== tabId) return pendingEditFlush?.(tabId, false) ?? true;
  const complete = pendingEditFlush?.(tabId) ?? true;
  blurFocusedEditable();
  return complete;
}

// Only a block of the document view commits when it loses the focus; the source editor writes
// its text on every change, and taking its focus would send the next keys nowhere.
function blurFocusedEditable(): void {
  if (typeof document === 'undefined') return;
  const focused = document.activeElement as HTMLElement | null;
  if (focused?.closest?.('[data-editable]')) focused.blur();
}

async function textToWrite(tab: Tab): Promise<string> {
  const password = protectPasswordFor(tab.id);
  if (tab.protectMode === 'read' && tab.protectUnlocked && password) {
    return buildReadProtectedText(tab.rawMarkdown, password);
  }
  return tab.rawMarkdown;
}

function activeDocPath(): string | null {
  const s = store();
  const active = s.tabs.find((t) => t.id === s.activeTabId);
  return active && active.kind === 'doc' && active.path ? active.path : null;
}

/**
 * A new document nobody wrote anything into: entering edit mode gives it an empty paragraph,
 * which is no reason to leave a file behind.
 */
export function isEmptyDraft(tab: Pick<Tab, 'kind' | 'path' | 'rawMarkdown'>): boolean {
  return tab.kind === 'doc' && tab.path === '' && /^[\s\u200b]*$/.test(tab.rawMarkdown);
}

const MAX_COPY_ATTEMPTS = 1000;
const MAX_WRITE_ATTEMPTS = 5;

/**
 * The conflicted copy beside `path` that holds `text`: an existing copy with that very text, or
 * else a new one under the first free name (never over a file). Copies of a copy are named
 * after the original, so names never chain.
 */
async function keepBeside(path: string, text: string): Promise<string> {
  for (let n = 1; n <= MAX_COPY_ATTEMPTS; n++) {
    const copy = conflictedCopyName(path, n);
    if (copy === path) continue; // a copy's own name
    if (await backendCommands.ensureFile(copy, text)) return copy;
    const there = await backendCommands.readFile(copy).catch(() => null);
    if (there === text) return copy;
  }
  throw new Error(`no free name for a conflicted copy of ${path}`);
}

/** A save that found another version in the file, and where that version went. */
export interface OutsideChangeKept {
  path: string;
  copy: string;
  /** The other version was brought in by the cloud sync, from another device. */
  bySync?: boolean;
}

export function tellOutsideChangeKept({ path, copy, bySync }: OutsideChangeKept): void {
  const name = displayNameForPath(path);
  const who = bySync
    ? 'the cloud sync brought in a version of it changed on another device'
    : 'another program changed its file';
  void appAlert(
    'Changed on disk',
    `While "${name}" had unsaved changes here, ${who}. Both versions are kept: yours is saved as "${name}", the other one beside it as "${displayNameForPath(copy)}".`,
    copy,
  );
}

/** What a save found and did on disk. */
export interface DiskWrite {
  /** False when the file had gone from its place and nothing was written. */
  written: boolean;
  /** The conflicted copy that holds the version found in the file, if any. */
  kept: OutsideChangeKept | null;
}

async function fileExists(path: string): Promise<boolean> {
  try {
    return await backendCommands.pathExists(path);
  } catch {
    return true; // a failing check counts as existing
  }
}

/**
 * Writes a tab's text to its file. When the file no longer holds what this program last read
 * or wrote there, that version is first kept as a conflicted copy beside it (unless it is the
 * text being written), so neither is lost; the back end compares just before it writes. A file
 * that was there and has gone is not written again unless `recreate` says so.
 */
export async function writeKeepingOutsideChanges(
  tabId: string,
  path: string,
  text: string,
  recreate = false,
): Promise<DiskWrite> {
  let expected = isUri(path) ? null : await diskHashOf(tabId);
  if (expected === null) {
    await backendCommands.writeFile(path, text);
    return { written: true, kept: null };
  }
  if (!recreate && !(await fileExists(path))) {
    noteFileMissing(tabId, path, true);
    return { written: false, kept: null };
  }
  let kept: OutsideChangeKept | null = null;
  for (let attempt = 0; attempt < MAX_WRITE_ATTEMPTS; attempt++) {
    if (await backendCommands.writeFileUnlessChanged(path, text, expected)) break;
    const outside = await backendCommands.readFile(path);
    expected = await textSha256Hex(outside);
    if (outside === text) break; // the file holds this text already: nothing to keep
    kept = { path, copy: await keepBeside(path, outside), bySync: await wasWrittenBySync(path, outside) };
    if (attempt === MAX_WRITE_ATTEMPTS - 1) throw new Error('the file kept changing on disk while it was being saved');
  }
  noteDiskText(tabId, text);
  noteFileMissing(tabId, path, false);
  return { written: true, kept };
}

/**
 * The tab's file has gone from its place (moved, renamed or deleted outside): asks whether
 * to write it there again. True: write it.
 */
export function askToRecreate(path: string): Promise<boolean> {
  return appConfirm({
    title: 'File not found',
    message: `"${displayNameForPath(path)}" no longer exists. It may have been moved, renamed, or deleted. Save it there again, or keep your text unsaved in its tab?`,
    detail: path,
    confirmLabel: 'Save There Again',
    cancelLabel: 'Keep Unsaved',
  });
}

/** No unsaved change of any kind: not marked, no typing held by an editor, no canvas edit waiting. */
function isClean(tab: Tab): boolean {
  if (tab.docDirty || tab.canvasDirty) return false;
  if (textWithUncommittedTyping(tab.id) !== null) return false;
  return pendingEditFlush?.(tab.id, false) ?? true;
}

/** What a look at a tab's file found: as last read or written, taken in, left for a save, gone. */
export type DiskLook = 'same' | 'followed' | 'kept' | 'missing' | 'unreadable';

/**
 * Compares a document tab's file with what this program last read or wrote there. A tab with
 * nothing unsaved takes the file's new text, in every mode; one with unsaved changes keeps its
 * own (its next save keeps both); a file gone from its place is noted for the tab's notice.
 */
export async function followFileOnDisk(tabId: string): Promise<DiskLook> {
  const tab = store().tabs.find((t) => t.id === tabId);
  if (!tab || tab.kind !== 'doc' || !/[\\/]/.test(tab.path) || isUri(tab.path) || isCloudDocPath(tab.path)) {
    return 'same';
  }
  const path = tab.path;
  const stillThere = () => store().tabs.find((t) => t.id === tabId && t.path === path);
  let text: string;
  try {
    text = await backendCommands.readFile(path);
  } catch (err) {
    if (await fileExists(path)) {
      console.error('Failed to reload file', err);
      return 'unreadable';
    }
    if (stillThere()) noteFileMissing(tabId, path, true);
    return 'missing';
  }
  const now = stillThere();
  if (!now) return 'same';
  noteFileMissing(tabId, path, false);
  const base = await diskHashOf(tabId);
  if (base !== null && base === (await textSha256Hex(text))) return 'same';
  if (text === now.rawMarkdown) {
    noteDiskText(tabId, text);
    return 'same';
  }
  // The tab may have changed during the read: it is looked at again just before.
  const current = stillThere();
  if (!current || !isClean(current)) return 'kept';
  // The canvas editor holds its own model of the document: its next edit would write over the
  // new text, so the text stays and a save keeps both.
  if (current.editMode && isCanvasDocument(current.rawMarkdown)) return 'kept';
  applyReloadedText(tabId, text);
  return 'followed';
}

export async function saveDocTab(
  tabId: string,
  folder?: string,
  tellKept: (kept: OutsideChangeKept) => void = tellOutsideChangeKept,
  /** Whether a file gone from its place may be asked about; false: it stays unwritten, the tab unsaved. */
  askAboutGoneFile = true,
): Promise<string | null> {
  await heldTyping?.(tabId);
  const complete = finishEditing(tabId);
  const tab = store().tabs.find((t) => t.id === tabId);
  if (!tab || tab.kind !== 'doc' || isCloudDocPath(tab.path)) return null;
  try {
    const text = await textToWrite(tab);
    let path = tab.path;
    let kept: OutsideChangeKept | null = null;
    // A bare name (the welcome document's) is no place on disk: it saves like a new document
    // instead of landing in whatever folder the program was started from.
    const isNew = !path || !/[\\/]/.test(path);
    if (isNew) {
      const target = await newDocumentFolder(folder);
      if (target === null) return null;
      await backendCommands.unwatchFile();
      path = await createUnderFreeName(target, newDocumentBaseName(tab), text);
      noteDiskText(tabId, text);
    } else {
      // Nothing unsaved here: a file changed meanwhile is the newer text, taken in, not overwritten.
      if (complete && isClean(tab) && (await followFileOnDisk(tabId)) === 'followed') return path;
      await backendCommands.unwatchFile();
      let write = await writeKeepingOutsideChanges(tabId, path, text);
      if (!write.written && askAboutGoneFile && (await askToRecreate(path)))
        write = await writeKeepingOutsideChanges(tabId, path, text, true);
      if (!write.written) {
        await rewatch(activeDocPath());
        return null;
      }
      kept = write.kept;
    }
    // Typing the editor could not write back is not in the file: the tab stays unsaved.
    store().setDocDirty(tabId, !complete);
    // The payload now on disk, so a later reload can tell the file is still this text.
    const written = tab.protectMode === 'read' ? detectProtection(text) : null;
    if (written?.mode === 'read') store().setDocProtection(tabId, { protectPayload: written.payload });
    if (isNew) {
      store().setDocPath(tabId, path);
      store().addRecentFile(path);
    }
    await rewatch(activeDocPath() ?? path);
    syncSavedDocToCloud(path, text);
    if (tab.createdInApp) {
      zephPersist
        .autoIngestNewDoc(path)
        .catch((err) => console.error('Zeph auto-ingest on save failed (non-fatal)', err));
    }
    if (kept) {
      const { copy } = kept;
      if (zephPersist.coveringRoot(copy)) {
        zephPersist
          .ingestPaths([copy])
          .catch((err) => console.error('Zeph ingest of a conflicted copy failed (non-fatal)', err));
      }
      tellKept(kept);
    }
    return path;
  } catch (err) {
    console.error('Failed to save document', err);
    void appAlert(
      'Save failed',
      'The document could not be written, so your changes are still unsaved. Check that the folder exists and is writable, then save again.',
      errorText(err).slice(0, ERROR_DETAIL_LIMIT),
    );
    throw err;
  }
}

export async function saveActiveDoc(folder?: string): Promise<string | null> {
  const { activeTabId } = store();
  return activeTabId ? saveDocTab(activeTabId, folder) : null;
}

export async function saveTabAs(tabId: string): Promise<string | null> {
  const asked = store().tabs.find((t) => t.id === tabId);
  if (!asked || !tabKindOf(asked).fileBacked || isCloudDocPath(asked.path)) return null;
  await heldTyping?.(tabId);
  const complete = finishEditing(tabId);
  const tab = store().tabs.find((t) => t.id === tabId) ?? asked;
  const last = (tab.name.split(/[\\/]/).pop() ?? '').replace(/\.(md|markdown|mdx)$/i, '');
  const chosen = await backendCommands.saveFileDialog(`${last || 'untitled'}.md`);
  if (!chosen) return null;
  const path = MARKDOWN_NAME.test(chosen) ? chosen : `${chosen}.md`;
  const text = tab.kind === 'canvas' ? canvasDocumentFromLines(tab.canvasSource ?? '') : await textToWrite(tab);
  try {
    if (tab.kind === 'doc') await backendCommands.unwatchFile();
    await backendCommands.writeFile(path, text);
  } catch (err) {
    await appAlert(
      'Save As failed',
      'The file could not be written there. Check that the folder exists and is writable, then try again.',
      errorText(err).slice(0, ERROR_DETAIL_LIMIT),
    );
    throw err;
  }
  noteDiskText(tabId, text);
  if (tab.kind === 'canvas') {
    const name = (path.split(/[\\/]/).pop() ?? '').replace(/\.md$/i, '');
    store().updateCanvasTab(tabId, { path, name, canvasDirty: false, canvasOwned: true });
  } else {
    store().setDocDirty(tabId, !complete);
    store().setDocPath(tabId, path);
    await rewatch(activeDocPath() ?? path);
  }
  store().addRecentFile(path);
  if (zephPersist.coveringRoot(path)) {
    zephPersist.ingestPaths([path]).catch((err) => console.error('Zeph ingest after Save As failed (non-fatal)', err));
  }
  return path;
}
