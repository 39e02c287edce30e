// The right side bar's properties of the active document: its library tags,
// category, books and confidence, and read-only the rest of its front
// matter; a document not in the library yet is offered for charting.

import { backendCommands } from '../../core/channel/backendCommands';
import { invokePlugin } from '../../core/channel/ipc';
import { cloudDocSlug, isCloudDocPath, readFrontMatterFields } from '../../core/frontmatter';
import type { PluginContext } from '../../core/plugins/pluginHost';
import type { MountContext, ThemeTokens } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { confirmLargeChart } from './chartConsent';
import { basename, dirname } from './docMeta';
import { el, sectionHeading, sidePanel } from './dom';
import { zephStore } from './zephIndex';
import { zephPersist, type MetaChange } from './zephPersist';

export const CONFIDENCE_LEVELS: { value: number | null; label: string }[] = [
  { value: null, label: '— not set —' },
  { value: 1, label: 'Assertive (1.0)' },
  { value: 0.95, label: 'Confident (0.95)' },
  { value: 0.8, label: 'Likely (0.8)' },
  { value: 0.5, label: 'Unknown (0.5)' },
  { value: 0.2, label: 'Doubtful (0.2)' },
  { value: 0.01, label: 'Disbelieved (0.01)' },
];

const HIDDEN_KEYS = new Set(['theme', 'layout', 'kind']);

/** Words of a text: each CJK character is one, and each run of other non-white-space characters. */
export function countWords(text: string): number {
  const cjk = /[\u3400-\u9fff\uf900-\ufaff]/g;
  const ideographs = text.match(cjk)?.length ?? 0;
  const rest = text.replace(cjk, ' ').match(/\S+/g)?.length ?? 0;
  return ideographs + rest;
}

const SINGLE_ADDRESS = /^https?:\/\/\S+$/;

const cloudDocTitle = (path: string) =>
  useAppStore.getState().tabs.find((t) => t.kind === 'doc' && t.path === path)?.name || cloudDocSlug(path) || path;

export function mountPropertiesView(container: HTMLElement, context: PluginContext, host: MountContext): () => void {
  let theme: ThemeTokens = host.theme;
  const outer = sidePanel(theme);
  container.append(outer);
  let active = context.workspace.activeDocument();
  let busy = false;
  let fields: { key: string; value: string }[] = [];
  const folderCounts = new Map<string, number>();
  const fetching = new Set<string>();
  let renderCount = 0;

  const heading = sectionHeading;

  async function readFields(): Promise<void> {
    const path = active;
    if (!path) return;
    let next: { key: string; value: string }[];
    try {
      next = readFrontMatterFields(await context.workspace.readFile(path)).filter((f) => !HIDDEN_KEYS.has(f.key));
    } catch {
      next = [];
    }
    if (path !== active) return;
    fields = next;
    render();
  }

  function write(change: MetaChange): void {
    const path = active;
    if (busy || !path) return;
    busy = true;
    zephPersist
      .setMeta(path, change)
      .catch((err: unknown) => console.error('Zeph: metadata write failed', err))
      .finally(() => {
        busy = false;
        render(true);
      });
  }

  function frontMatterBlock(shownTitle: string): HTMLElement | null {
    const entries = fields.filter((f) => !(f.key === 'title' && f.value === shownTitle));
    if (entries.length === 0) return null;
    const block = el('div', {
      display: 'flex',
      'flex-direction': 'column',
      gap: '6px',
      'border-top': `1px solid ${theme.borderColor}`,
      'margin-top': '4px',
      'padding-top': '10px',
    });
    block.append(heading('frontmatter'));
    for (const entry of entries) {
      const item = el('div');
      item.append(el('div', { opacity: '0.55', 'font-size': '0.85em' }, entry.key));
      if (SINGLE_ADDRESS.test(entry.value)) {
        const link = el('div', { color: theme.linkColor, 'word-break': 'break-all', cursor: 'pointer' }, entry.value);
        link.addEventListener('mouseenter', () => (link.style.textDecoration = 'underline'));
        link.addEventListener('mouseleave', () => (link.style.textDecoration = 'none'));
        link.addEventListener('click', () => {
          void invokePlugin('opener', 'open_url', { url: entry.value }).catch(() => {});
        });
        item.append(link);
      } else item.append(el('div', { 'word-break': 'break-all' }, entry.value));
      block.append(item);
    }
    return block;
  }

  function chartOffer(path: string): void {
    outer.append(el('div', { opacity: '0.6' }, 'Not charted in Zeph yet.'));
    const folder = dirname(path);
    const covered = zephPersist.coveringRoot(path) !== null;
    const button = (text: string) => {
      const b = el('button', { cursor: 'pointer' }, text);
      b.type = 'button';
      return b;
    };
    const run = (main: HTMLButtonElement, step: () => Promise<unknown>) => {
      main.disabled = true;
      step()
        .catch((err: unknown) => console.error('Zeph index failed', err))
        .finally(() => render());
    };
    if (covered || folder === '') {
      const only = button('Chart this document');
      only.addEventListener('click', () => run(only, () => zephPersist.ingestPaths([path])));
      outer.append(only);
      return;
    }
    const name = basename(folder);
    const count = folderCounts.get(folder);
    const main = button(
      count === undefined ? `Chart “${name}”…` : `Chart “${name}” (${count} ${count === 1 ? 'document' : 'documents'})`,
    );
    main.title = folder;
    main.disabled = count === undefined;
    if (count === undefined && !fetching.has(folder)) {
      fetching.add(folder);
      backendCommands
        .zephDiscoverMd(folder)
        .then(
          (found) => found.length,
          () => 0,
        )
        .then((n) => {
          fetching.delete(folder);
          folderCounts.set(folder, n);
          if (active && dirname(active) === folder) render();
        });
    }
    main.addEventListener('click', () => run(main, () => zephPersist.chartFolder(folder, confirmLargeChart(folder))));
    const alone = el(
      'button',
      {
        background: 'none',
        border: 'none',
        color: 'inherit',
        opacity: '0.6',
        'text-decoration': 'underline',
        'font-size': '0.95em',
        cursor: 'pointer',
      },
      'just this document',
    );
    alone.type = 'button';
    alone.addEventListener('click', () => run(main, () => zephPersist.ingestPaths([path])));
    const row = el('div', { display: 'flex', gap: '8px', 'align-items': 'center', 'flex-wrap': 'wrap' });
    row.append(main, alone);
    outer.append(row);
  }

  function bookBlock(path: string, mine: number): HTMLElement {
    const block = el('div', { display: 'flex', 'flex-direction': 'column', gap: '4px' });
    block.append(el('div', { opacity: '0.45' }, '…'));
    const fill = async () => {
      const { zephBooks } = await import('./books');
      const [books, memberships] = await Promise.all([zephBooks.books(), zephBooks.booksOf(path)]);
      if (mine !== renderCount) return;
      block.replaceChildren();
      const own = books.find((b) => b.path === path);
      if (own) {
        if (own.chapterRefs.length > 0) {
          const n = own.chapterRefs.length;
          block.append(el('div', { opacity: '0.7' }, `This is a book · ${n} ${n === 1 ? 'chapter' : 'chapters'}`));
        } else {
          const text = await context.workspace.readFile(path).catch(() => '');
          if (mine !== renderCount) return;
          block.append(
            el(
              'div',
              { opacity: '0.7' },
              `This is a book · ${countWords(text).toLocaleString()} words · reads paginated`,
            ),
          );
        }
        return;
      }
      if (memberships.length === 0) block.append(el('div', { opacity: '0.45' }, 'not in any book'));
      for (const m of memberships) {
        const line = el('div', { display: 'flex', gap: '6px', 'align-items': 'center' });
        const name = el('span', { cursor: 'pointer' }, `${m.book.title} · ch.${m.position}`);
        name.addEventListener('mouseenter', () => (name.style.textDecoration = 'underline'));
        name.addEventListener('mouseleave', () => (name.style.textDecoration = 'none'));
        name.addEventListener('click', () => void context.workspace.openFile(m.book.path).catch(() => {}));
        const remove = el('span', { opacity: '0.5', cursor: 'pointer' }, '×');
        remove.title = 'Remove from this book';
        remove.addEventListener('click', () => {
          void zephBooks.removeFromBook(m.book.path, path).then(
            () => render(),
            () => render(),
          );
        });
        line.append(name, remove);
        block.append(line);
      }
      const select = el('select', {
        background: theme.bgColor,
        color: theme.textColor,
        border: `1px solid ${theme.borderColor}`,
        'border-radius': '4px',
      });
      const option = (value: string, label: string) => {
        const o = el('option', {}, label);
        o.value = value;
        return o;
      };
      select.append(option('', '+ Add to book…'));
      const holding = new Set(memberships.map((m) => m.book.path));
      for (const book of books) {
        if (holding.has(book.path) || book.path === path || book.chapterRefs.length === 0) continue;
        select.append(option(book.path, book.title));
      }
      select.append(option('__new__', 'New book…'));
      const selectRow = el('div');
      selectRow.append(select);
      block.append(selectRow);
      select.addEventListener('change', () => {
        const value = select.value;
        select.value = '';
        if (value === '') return;
        if (value !== '__new__') {
          void zephBooks.addToBook(value, path).then(
            () => render(),
            () => render(),
          );
          return;
        }
        const input = el('input', {
          background: theme.bgColor,
          color: theme.textColor,
          border: `1px solid ${theme.borderColor}`,
          'border-radius': '4px',
        });
        input.placeholder = 'Book title — Enter to create';
        input.addEventListener('keydown', (e) => {
          if (e.key === 'Escape') input.remove();
          if (e.key !== 'Enter' || input.value.trim() === '') return;
          const folder = zephStore.meta(path)?.folder ?? '';
          void zephBooks.createBook(input.value.trim(), folder, path).then(
            () => render(),
            () => render(),
          );
        });
        selectRow.after(input);
        input.focus();
      });
    };
    fill().catch(() => block.replaceChildren());
    return block;
  }

  function render(force = false): void {
    const focused = document.activeElement;
    if (!force && focused instanceof HTMLInputElement && outer.contains(focused)) return;
    renderCount += 1;
    const mine = renderCount;
    outer.replaceChildren();
    const path = active;
    if (!path) {
      outer.append(el('div', { opacity: '0.5' }, 'Open a document to see its properties.'));
      return;
    }
    // A cloud document is read, not kept here: its title is its tab's, and it cannot be charted.
    const cloud = isCloudDocPath(path);
    const meta = cloud ? undefined : zephStore.meta(path);
    const shownTitle = meta?.title || (cloud ? cloudDocTitle(path) : basename(path));
    const title = el(
      'div',
      {
        'font-weight': '600',
        'font-size': '1.05em',
        'white-space': 'nowrap',
        overflow: 'hidden',
        'text-overflow': 'ellipsis',
      },
      shownTitle,
    );
    title.title = path;
    outer.append(title);
    if (!meta) {
      if (!cloud) chartOffer(path);
      const fm = frontMatterBlock(shownTitle);
      if (fm) outer.append(fm);
      return;
    }
    outer.append(heading('tags'));
    const chips = el('div', { display: 'flex', 'flex-wrap': 'wrap', gap: '4px', 'align-items': 'center' });
    for (const tag of meta.tags) {
      const chip = el(
        'span',
        {
          padding: '1px 8px',
          'border-radius': '10px',
          border: `1px solid ${theme.borderColor}`,
          background: theme.hoverBg,
        },
        `${tag} `,
      );
      const x = el('span', { opacity: '0.55', cursor: 'pointer' }, '×');
      x.title = `Remove tag "${tag}"`;
      x.addEventListener('mouseenter', () => (x.style.opacity = '1'));
      x.addEventListener('mouseleave', () => (x.style.opacity = '0.55'));
      x.addEventListener('click', () => write({ removeTags: [tag] }));
      chip.append(x);
      chips.append(chip);
    }
    const tagInput = el('input', {
      width: '72px',
      background: 'transparent',
      border: `1px dashed ${theme.borderColor}`,
      'border-radius': '10px',
      color: 'inherit',
      padding: '1px 6px',
    });
    tagInput.placeholder = '+ tag';
    tagInput.setAttribute('list', 'zeph-tag-suggestions');
    const suggestions = el('datalist');
    suggestions.id = 'zeph-tag-suggestions';
    for (const tag of zephStore.allTags()) {
      if (meta.tags.includes(tag)) continue;
      const o = el('option');
      o.value = tag;
      suggestions.append(o);
    }
    tagInput.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && tagInput.value.trim() !== '') write({ addTags: [tagInput.value.trim()] });
    });
    chips.append(tagInput, suggestions);
    outer.append(chips);

    outer.append(heading('category'));
    const category = el('input', {
      background: theme.bgColor,
      color: theme.textColor,
      border: `1px solid ${theme.borderColor}`,
      'border-radius': '4px',
      padding: '2px 6px',
    });
    category.value = meta.category ?? '';
    category.placeholder = 'none';
    const commitCategory = () => {
      const text = category.value.trim();
      if (text !== (meta.category ?? '')) write({ category: text });
    };
    category.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') commitCategory();
    });
    category.addEventListener('blur', commitCategory);
    outer.append(category);

    outer.append(heading('book'), bookBlock(path, mine));

    outer.append(heading('confidence'));
    const confidence = el('select', {
      background: theme.bgColor,
      color: theme.textColor,
      border: `1px solid ${theme.borderColor}`,
      'border-radius': '4px',
    });
    for (const level of CONFIDENCE_LEVELS) {
      const o = el('option', {}, level.label);
      o.value = level.value === null ? '' : String(level.value);
      confidence.append(o);
    }
    const stored = CONFIDENCE_LEVELS.find((l) => l.value !== null && l.value === meta.confidence);
    confidence.value = meta.confidence === null ? '' : stored ? String(stored.value) : '__none__';
    if (meta.confidence !== null && !stored) confidence.selectedIndex = -1;
    confidence.addEventListener('change', () => {
      if (confidence.value !== '') write({ confidence: Number(confidence.value) });
    });
    outer.append(confidence);
    const fm = frontMatterBlock(shownTitle);
    if (fm) outer.append(fm);
  }

  const activeSub = context.workspace.onDidChangeActiveDocument((path) => {
    active = path;
    fields = [];
    render();
    void readFields();
  });
  const unsubscribe = zephStore.subscribe(() => {
    render();
    void readFields();
  });
  const themeSub = host.onThemeChange((tokens) => {
    theme = tokens;
    outer.style.color = tokens.textColor;
    outer.style.fontSize = `${tokens.uiFontSize - 2}px`;
    render();
  });
  render(true);
  void readFields();
  void zephPersist.hydrate().then(
    () => render(),
    () => render(),
  );
  return () => {
    activeSub.dispose();
    unsubscribe();
    themeSub.dispose();
    outer.remove();
  };
}
