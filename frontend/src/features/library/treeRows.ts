// The rows of the library tree and what the user does with them: opening
// documents and folders, badges, metadata details, inline rename and new
// folder inputs, drag-and-drop moves and the context menus of rows and of
// the empty area.

import { backendCommands } from '../../core/channel/backendCommands';
import type { PluginContext } from '../../core/plugins/pluginHost';
import type { ThemeTokens } from '../../core/registries/registries';
import { cloudDocMap } from '../../core/seams';
import { trimTrailingSeparators } from '../../core/paths/paths';
import { basename } from './docMeta';
import { el, ICONS, parentFolder, svgIcon } from './dom';
import { isProtectedDoc, refreshLibraryFolders } from './libraryStatus';
import { folderTotal, type TreeRow, type TreeStructure } from './treeStructure';
import type { ZephIndex } from './zephIndex';
import type { ZephPersist } from './zephPersist';

export const DOC_DRAG_TYPE = 'application/x-kova-zeph-doc';

const ICON_KEYS = {
  chevronRight: ICONS.chevronRight,
  chevronDown: ICONS.chevronDown,
  folder: ICONS.folder,
  fileText: ICONS.fileText,
  info: ICONS.info,
  globe: ICONS.globe,
  users: ICONS.users,
  lock: ICONS.lock,
};

export function treeIcon(key: keyof typeof ICON_KEYS, opacity: number): HTMLSpanElement {
  const span = el('span', { display: 'inline-flex', 'flex-shrink': '0', opacity: String(opacity) });
  span.append(svgIcon(ICON_KEYS[key], 14));
  return span;
}

/** The path of the document being dragged out of a library tree, one for the whole program. */
let draggedDoc: string | null = null;

export interface RowHost {
  context: PluginContext;
  index: ZephIndex;
  persist: ZephPersist;
  theme(): ThemeTokens;
  structure(): TreeStructure;
  highlighted(): string | null;
  /** Opens or closes a folder and saves the expansion. */
  toggleFolder(folder: string): void;
  /** Adds the folder to the expansion set and saves it. */
  expandFolder(folder: string): void;
  render(): void;
}

/** State of one mounted tree that outlives its paints. */
export class RowState {
  detailsOpen = new Set<string>();
  aliases = new Map<string, string[] | null>();
  enterCounts = new Map<string, number>();
  folderRows = new Map<string, HTMLElement>();
  /** The folders open in the paint being built. */
  expanded: ReadonlySet<string> = new Set();

  constructor(private readonly host: RowHost) {}

  highlight(territory: string, on: boolean): void {
    const row = this.folderRows.get(territory);
    if (!row) return;
    const { hoverBg, linkColor } = this.host.theme();
    row.style.background = on ? hoverBg : 'transparent';
    row.style.boxShadow = on ? `inset 0 0 0 1px ${linkColor}` : '';
  }

  clearHighlights(): void {
    for (const territory of this.enterCounts.keys()) this.highlight(territory, false);
    this.enterCounts.clear();
  }

  /** A document row or folder row, with the metadata details after it when they are open. */
  buildRow(row: TreeRow): HTMLElement[] {
    return row.kind === 'doc' ? this.docRow(row.path, row.depth) : this.folderRow(row.path, row.depth);
  }

  private baseRow(depth: number, territory: string): HTMLDivElement {
    const element = el('div', {
      display: 'flex',
      'align-items': 'center',
      gap: '4px',
      cursor: 'pointer',
      padding: `2px 8px 2px ${4 + 12 * depth}px`,
      'border-radius': '4px',
      background: 'transparent',
    });
    if (depth > 0) {
      const guides = Array.from({ length: depth }, () => 'linear-gradient(var(--zeph-guide), var(--zeph-guide))');
      element.style.backgroundImage = guides.join(', ');
      element.style.backgroundSize = guides.map(() => '1px 100%').join(', ');
      element.style.backgroundPosition = guides.map((_, i) => `${11 + 12 * i}px 0`).join(', ');
      element.style.backgroundRepeat = 'no-repeat';
    }
    element.dataset.zephTerritory = territory;
    this.dropZone(element, territory);
    return element;
  }

  private hover(element: HTMLElement, extra?: (inside: boolean) => void): void {
    element.addEventListener('mouseenter', () => {
      element.style.background = this.host.theme().hoverBg;
      extra?.(true);
    });
    element.addEventListener('mouseleave', () => {
      element.style.background = 'transparent';
      extra?.(false);
    });
  }

  private docRow(path: string, depth: number): HTMLElement[] {
    const { index, context } = this.host;
    const theme = this.host.theme();
    const name = basename(path);
    const row = this.baseRow(depth, parentFolder(path));
    row.dataset.zephDoc = path;
    row.title = path;
    row.append(treeIcon('fileText', 0.5));
    if (index.renaming() === path) {
      row.style.cursor = 'default';
      const dot = name.lastIndexOf('.');
      row.append(
        this.inlineInput(
          name,
          dot > 0 ? dot : name.length,
          undefined,
          () => index.cancelRename(),
          (text) => {
            if (text === '' || text === name) return;
            this.host.persist
              .renameDoc(path, text)
              .then((to) => context.workspace.openFile(to))
              .catch((err: unknown) => console.error('Zeph rename failed', err));
          },
        ),
      );
      return [row];
    }
    const label = el(
      'span',
      { 'white-space': 'nowrap', overflow: 'hidden', 'text-overflow': 'ellipsis', 'min-width': '0' },
      name,
    );
    if (this.host.highlighted() === path) {
      label.style.color = theme.linkColor;
      label.style.fontWeight = '600';
    }
    row.append(label);
    if (isProtectedDoc(path)) {
      const lock = treeIcon('lock', 0.5);
      lock.style.transform = 'scale(0.8)';
      lock.title = 'Encrypted with password';
      row.append(lock);
    }
    const cloud = cloudDocMap.get(path);
    if (cloud && cloud.status !== 'private') {
      const published = cloud.status === 'published';
      const badge = treeIcon(published ? 'globe' : 'users', published ? 0.9 : 0.45);
      if (published) badge.style.color = '#5a9a5a';
      badge.style.transform = 'scale(0.8)';
      badge.title = published
        ? 'Published on Kova Cloud — syncs on save'
        : 'Shared with your list — only allowed accounts can view';
      row.append(badge);
    }
    const open = this.detailsOpen.has(path);
    const info = treeIcon('info', open ? 0.55 : 0);
    info.style.marginLeft = 'auto';
    info.title = 'Show metadata';
    info.addEventListener('click', (e) => {
      e.stopPropagation();
      if (this.detailsOpen.has(path)) this.detailsOpen.delete(path);
      else this.detailsOpen.add(path);
      this.host.render();
    });
    row.append(info);
    this.hover(row, (inside) => (info.style.opacity = inside || this.detailsOpen.has(path) ? '0.55' : '0'));
    row.addEventListener('click', () => {
      context.workspace.openFile(path).catch((err: unknown) => console.error('Zeph open failed', err));
    });
    row.addEventListener('contextmenu', (e) => context.menus.open(e, 'zeph-doc', { path }));
    row.draggable = true;
    row.addEventListener('dragstart', (e) => this.startDrag(e, row, path));
    row.addEventListener('dragend', () => {
      draggedDoc = null;
      this.clearHighlights();
    });
    return open ? [row, this.details(path, depth)] : [row];
  }

  private details(path: string, depth: number): HTMLElement {
    const { index } = this.host;
    const meta = index.meta(path);
    const block = el('div', {
      margin: `0 8px 4px ${4 + 12 * depth + 18}px`,
      padding: '6px 8px',
      'font-size': '0.9em',
      'border-left': `2px solid ${this.host.theme().borderColor}`,
      opacity: '0.85',
    });
    const line = (key: string, value: string) => {
      const l = el('div');
      l.append(el('span', { opacity: '0.6' }, `${key}: `), value);
      block.append(l);
    };
    const cached = this.aliases.get(path);
    if (cached === undefined) {
      this.aliases.set(path, null);
      backendCommands
        .zephAliases(path)
        .catch(() => [] as string[])
        .then((list) => {
          this.aliases.set(path, list);
          if (this.detailsOpen.has(path)) this.host.render();
        });
    }
    line('title', meta?.title || basename(path));
    line('tags', meta && meta.tags.length > 0 ? meta.tags.join(', ') : '—');
    line('category', meta?.category || '—');
    line('related', String(index.related(path, 5).length));
    line('aka', cached && cached.length > 0 ? cached.join(', ') : '—');
    return block;
  }

  private folderRow(path: string, depth: number): HTMLElement[] {
    const { index, context, persist } = this.host;
    const structure = this.host.structure();
    const row = this.baseRow(depth, path);
    this.folderRows.set(path, row);
    row.dataset.zephFolder = path;
    const isRoot = index.roots().some((r) => trimTrailingSeparators(r) === trimTrailingSeparators(path));
    row.append(treeIcon(this.expanded.has(path) ? 'chevronDown' : 'chevronRight', 0.6));
    const folderIcon = treeIcon('folder', 0.7);
    row.append(folderIcon);
    row.addEventListener('contextmenu', (e) => context.menus.open(e, 'zeph-folder', { path }));
    const rows: HTMLElement[] = [row];
    if (index.creatingFolderIn() === path) rows.push(this.newFolderRow(path, depth + 1));
    if (index.renaming() === path) {
      row.style.cursor = 'default';
      const name = basename(path);
      row.append(
        this.inlineInput(
          name,
          name.length,
          undefined,
          () => index.cancelRename(),
          (text) => {
            if (text === '' || text === name) return;
            persist.renameFolder(path, text).catch((err: unknown) => console.error('Zeph folder rename failed', err));
          },
        ),
      );
      return rows;
    }
    const label = el(
      'span',
      { 'white-space': 'nowrap', overflow: 'hidden', 'text-overflow': 'ellipsis', 'min-width': '0' },
      path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1) || path || '/',
    );
    row.append(label);
    row.title = path;
    if (depth === 0 && !isRoot) {
      folderIcon.style.opacity = '0.5';
      folderIcon.querySelector('svg')?.setAttribute('stroke-dasharray', '3 2.5');
      label.style.opacity = '0.7';
      row.title = `${path}\n\nNot charted — new files here won’t appear. Right-click → Chart This Folder.`;
    }
    if (index.isRootOffline(path)) {
      label.style.opacity = '0.5';
      row.append(
        el(
          'span',
          { 'margin-left': '6px', 'font-size': '0.75em', opacity: '0.55', 'white-space': 'nowrap' },
          'not found here',
        ),
      );
      row.title = `${path}\n\nThis folder isn’t on this device right now. Its index is kept — right-click → Locate Folder… to point it at the folder.`;
    }
    const total = folderTotal(structure, path);
    row.append(
      el(
        'span',
        { 'margin-left': 'auto', opacity: '0.45', 'font-size': '0.85em', 'flex-shrink': '0' },
        total > 0 ? String(total) : '',
      ),
    );
    this.hover(row);
    row.addEventListener('click', () => this.host.toggleFolder(path));
    return rows;
  }

  private newFolderRow(parent: string, depth: number): HTMLElement {
    const { index } = this.host;
    const row = el('div', {
      display: 'flex',
      'align-items': 'center',
      gap: '4px',
      cursor: 'default',
      padding: `2px 8px 2px ${4 + 12 * depth}px`,
    });
    row.append(treeIcon('folder', 0.7));
    row.append(
      this.inlineInput(
        '',
        0,
        'folder name',
        () => index.cancelCreateFolder(),
        (text) => {
          if (text === '' || /[/\\]/.test(text)) return;
          this.host.expandFolder(parent);
          const base = trimTrailingSeparators(parent);
          const sep = parent.includes('\\') ? '\\' : '/';
          backendCommands
            .createDir(base + sep + text)
            .then(() => refreshLibraryFolders())
            .catch((err: unknown) => console.error('Zeph new folder failed', err));
        },
      ),
    );
    return row;
  }

  /** The one inline input of renames and new folders: Enter commits, Escape cancels, blur commits. */
  private inlineInput(
    value: string,
    selectionEnd: number,
    placeholder: string | undefined,
    close: () => void,
    commit: (text: string) => void,
  ): HTMLInputElement {
    const theme = this.host.theme();
    const input = el('input', {
      flex: '1',
      'min-width': '0',
      font: 'inherit',
      padding: '0 4px',
      border: `1px solid ${theme.borderColor}`,
      'border-radius': '3px',
      background: theme.bgColor,
      color: theme.textColor,
      outline: 'none',
      'user-select': 'text',
    });
    input.value = value;
    input.spellcheck = false;
    if (placeholder) input.placeholder = placeholder;
    let finished = false;
    const finish = (withCommit: boolean) => {
      if (finished) return;
      finished = true;
      const text = input.value.trim();
      input.removeEventListener('blur', onBlur);
      input.blur();
      close();
      if (withCommit) commit(text);
    };
    const onBlur = () => finish(input.isConnected);
    input.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') {
        e.preventDefault();
        finish(true);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        finish(false);
      }
    });
    input.addEventListener('blur', onBlur);
    input.addEventListener('click', (e) => e.stopPropagation());
    queueMicrotask(() => {
      if (!input.isConnected) return;
      input.focus();
      input.setSelectionRange(0, selectionEnd);
    });
    return input;
  }

  private startDrag(e: DragEvent, row: HTMLElement, path: string): void {
    draggedDoc = path;
    const transfer = e.dataTransfer;
    if (!transfer) return;
    transfer.setData(DOC_DRAG_TYPE, path);
    transfer.effectAllowed = 'move';
    const theme = this.host.theme();
    const computed = getComputedStyle(row);
    const image = el(
      'div',
      {
        position: 'fixed',
        top: '-1000px',
        left: '0',
        'z-index': '-1',
        display: 'inline-block',
        padding: '2px 10px',
        'white-space': 'nowrap',
        font: computed.font,
        color: computed.color,
        background: theme.hoverBg,
        border: `1px solid ${theme.borderColor}`,
        'border-radius': '4px',
        transform: `scale(${1 / (window.devicePixelRatio || 1)})`,
        'transform-origin': '0 0',
      },
      basename(path),
    );
    document.body.append(image);
    transfer.setDragImage?.(image, 8, 8);
    setTimeout(() => image.remove(), 0);
  }

  private dropZone(element: HTMLElement, territory: string): void {
    const carriesDoc = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes(DOC_DRAG_TYPE);
    element.addEventListener('dragenter', (e) => {
      if (!carriesDoc(e)) return;
      e.preventDefault();
      if (draggedDoc !== null && parentFolder(draggedDoc) === territory) return;
      const count = (this.enterCounts.get(territory) ?? 0) + 1;
      this.enterCounts.set(territory, count);
      if (count === 1) this.highlight(territory, true);
    });
    element.addEventListener('dragover', (e) => {
      if (!carriesDoc(e)) return;
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    });
    element.addEventListener('dragleave', (e) => {
      if (!carriesDoc(e)) return;
      const count = (this.enterCounts.get(territory) ?? 0) - 1;
      if (count > 0) this.enterCounts.set(territory, count);
      else {
        this.enterCounts.delete(territory);
        this.highlight(territory, false);
      }
    });
    element.addEventListener('drop', (e) => {
      if (!carriesDoc(e)) return;
      e.preventDefault();
      e.stopPropagation();
      this.clearHighlights();
      const path = e.dataTransfer?.getData(DOC_DRAG_TYPE) ?? '';
      if (path === '' || parentFolder(path) === territory) return;
      this.host.context.commands
        .execute('kova.zeph.move', { doc: path, dest: territory })
        .catch((err: unknown) => console.error('Zeph drag-move failed', err));
    });
  }
}

/**
 * The territory of a right click in the empty area: the lowest territory-carrying
 * element whose top is not below the pointer, else the first tree root.
 */
export function blankTerritory(view: HTMLElement, pointerY: number, firstRoot: string): string {
  let best: { top: number; territory: string } | null = null;
  for (const element of view.querySelectorAll<HTMLElement>('[data-zeph-territory]')) {
    const rect = element.getBoundingClientRect();
    if (rect.height === 0 || rect.top > pointerY) continue;
    if (best === null || rect.top >= best.top) best = { top: rect.top, territory: element.dataset.zephTerritory ?? '' };
  }
  return best ? best.territory : firstRoot;
}
