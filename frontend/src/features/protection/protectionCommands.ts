// The protect, unprotect and unlock commands and their context-menu entries.
// Passwords travel only in command arguments and the in-memory password map;
// they are never logged, stored in the application store or persisted.

import { commandRegistry, menuRegistry, type Disposable } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import type { Tab } from '../../core/store/types';
import { hostServices } from '../../core/host/hostServices';
import { protectPasswordFor, setProtectPassword } from '../../core/host/protectionPasswords';
import { isCloudDocPath } from '../../core/frontmatter';
import { detectProtection } from '../../core/seams';
import { readDocId, upsertDocId } from '../docIds';
import { decryptDocumentText, verifyEditPassword } from './protectionCrypto';
import { addWriteProtection, removeProtectionLines } from './protectedText';
import { lockIcon, lockKeyholeIcon, lockOpenIcon } from './lockIcons';

const store = useAppStore.getState;

interface ProtectionArgs {
  mode?: unknown;
  password?: unknown;
  tabId?: unknown;
}

function argsOf(value: unknown): ProtectionArgs {
  return value && typeof value === 'object' ? (value as ProtectionArgs) : {};
}

function passwordOf(args: ProtectionArgs): string | null {
  return typeof args.password === 'string' && args.password !== '' ? args.password : null;
}

function targetTab(args: ProtectionArgs): Tab | undefined {
  const s = store();
  const id = typeof args.tabId === 'string' ? args.tabId : s.activeTabId;
  return s.tabs.find((t) => t.id === id);
}

/** Marks the tab dirty and, when it has a file, writes it at once; true when written. */
async function markAndSave(tab: Tab): Promise<boolean> {
  store().setDocDirty(tab.id, true);
  if (!tab.path) return false;
  await hostServices().saveDocTab(tab.id);
  return true;
}

export async function protectDocument(raw: unknown): Promise<unknown> {
  const args = argsOf(raw);
  const tab = targetTab(args);
  if (!tab || tab.kind !== 'doc') throw new Error('no active document tab');
  if (tab.protectMode) throw new Error('document is already protected — unprotect first');
  if (isCloudDocPath(tab.path)) {
    throw new Error('cloud documents cannot be protected — use "Save to Zeph" for a local copy first');
  }
  const mode = args.mode === undefined || args.mode === 'read' ? 'read' : 'write';
  const password = passwordOf(args);
  if (!password) {
    store().setPasswordPrompt({ kind: mode === 'read' ? 'protect-read' : 'protect-write', tabId: tab.id });
    return { prompted: true };
  }
  if (mode === 'read') {
    setProtectPassword(tab.id, password);
    store().setDocProtection(tab.id, { protectMode: 'read', protectUnlocked: true });
  } else {
    const text = await addWriteProtection(tab.rawMarkdown, password);
    const found = detectProtection(text);
    store().setDocProtection(tab.id, {
      rawMarkdown: text,
      protectMode: 'write',
      protectHash: found?.mode === 'write' ? found.hash : null,
      protectUnlocked: true,
    });
  }
  const saved = await markAndSave(tab);
  store().setPasswordPrompt(null);
  return { protected: args.mode === undefined ? 'read' : args.mode, saved };
}

export async function unprotectDocument(raw: unknown): Promise<unknown> {
  const args = argsOf(raw);
  const tab = targetTab(args);
  if (!tab || tab.kind !== 'doc' || !tab.protectMode) throw new Error('document is not protected');
  const password = passwordOf(args);
  if (!password) {
    store().setPasswordPrompt({ kind: 'unprotect', tabId: tab.id });
    return { prompted: true };
  }
  if (tab.protectMode === 'read') {
    if (!tab.protectUnlocked) throw new Error('unlock the document first');
    if (password !== protectPasswordFor(tab.id)) throw new Error('wrong password');
    setProtectPassword(tab.id, null);
    store().setDocProtection(tab.id, { protectMode: null, protectPayload: null, protectUnlocked: false });
  } else {
    if (!tab.protectHash || !(await verifyEditPassword(password, tab.protectHash))) throw new Error('wrong password');
    store().setDocProtection(tab.id, {
      rawMarkdown: removeProtectionLines(tab.rawMarkdown),
      protectMode: null,
      protectHash: null,
      protectUnlocked: false,
    });
  }
  const saved = await markAndSave(tab);
  store().setPasswordPrompt(null);
  return { unprotected: true, saved };
}

/** The decrypted text, with the id of the protected file's front matter carried in when it has none. */
function withOuterId(plain: string, protectedText: string): string {
  const outer = readDocId(protectedText);
  if (!outer || readDocId(plain)) return plain;
  return upsertDocId(plain, outer) ?? plain;
}

export async function unlockDocument(raw: unknown): Promise<unknown> {
  const args = argsOf(raw);
  const tab = targetTab(args);
  if (!tab || tab.kind !== 'doc' || !tab.protectMode) throw new Error('active document is not protected');
  const password = passwordOf(args);
  if (!password) throw new Error('password required');
  if (tab.protectMode === 'read') {
    if (!tab.protectPayload) throw new Error('no encrypted payload');
    const plain = await decryptDocumentText(tab.protectPayload, password);
    setProtectPassword(tab.id, password);
    store().setDocProtection(tab.id, { rawMarkdown: withOuterId(plain, tab.rawMarkdown), protectUnlocked: true });
  } else {
    if (!tab.protectHash || !(await verifyEditPassword(password, tab.protectHash))) throw new Error('wrong password');
    store().setDocProtection(tab.id, { protectUnlocked: true });
    store().setDocEditMode(tab.id, true);
  }
  store().setPasswordPrompt(null);
  return { unlocked: true };
}

interface MenuContext {
  tabId?: string;
}

function menuTab(context: unknown): Tab | undefined {
  const s = store();
  const id = (context as MenuContext | null)?.tabId ?? s.activeTabId;
  return s.tabs.find((t) => t.id === id);
}

function protectable(context: unknown, refuseCloud: boolean): boolean {
  const tab = menuTab(context);
  return Boolean(tab && tab.kind === 'doc' && !tab.protectMode && !(refuseCloud && isCloudDocPath(tab.path)));
}

function unprotectable(context: unknown): boolean {
  const tab = menuTab(context);
  return Boolean(tab?.protectMode && (tab.protectMode === 'write' || tab.protectUnlocked));
}

function menuEntries(surface: 'doc-read' | 'side-pane') {
  const withTab = (extra: object) => (context: unknown) =>
    surface === 'side-pane' ? { ...extra, tabId: (context as MenuContext).tabId } : extra;
  return [
    {
      id: 'protect-read',
      title: 'Encrypt with Password…',
      icon: lockIcon,
      command: 'kova.core.protectDocument',
      args: withTab({ mode: 'read' }),
      when: (c: unknown) => protectable(c, surface === 'doc-read'),
      order: 60,
      separatorBefore: true,
    },
    {
      id: 'protect-write',
      title: 'Require Password to Edit…',
      icon: lockKeyholeIcon,
      command: 'kova.core.protectDocument',
      args: withTab({ mode: 'write' }),
      when: (c: unknown) => protectable(c, surface === 'doc-read'),
      order: 70,
    },
    {
      id: 'unprotect',
      title: 'Remove Password Protection…',
      icon: lockOpenIcon,
      command: 'kova.core.unprotectDocument',
      args: withTab({}),
      when: unprotectable,
      order: 75,
      separatorBefore: true,
    },
  ];
}

export function registerProtectionCommands(): Disposable[] {
  return [
    commandRegistry.register({
      id: 'kova.core.protectDocument',
      title: 'Document: Protect with Password…',
      access: 'write-file',
      params: "{mode: 'read'|'write', password?, tabId?}",
      run: protectDocument,
    }),
    commandRegistry.register({
      id: 'kova.core.unprotectDocument',
      title: 'Document: Remove Password Protection…',
      access: 'write-file',
      params: '{password?, tabId?}  (no password → opens the password prompt)',
      run: unprotectDocument,
    }),
    commandRegistry.register({
      id: 'kova.core.unlockDocument',
      title: 'Document: Unlock',
      access: 'read',
      params: '{password, tabId?}',
      run: unlockDocument,
    }),
    menuRegistry.register('doc-read', menuEntries('doc-read')),
    menuRegistry.register('side-pane', menuEntries('side-pane')),
  ];
}
