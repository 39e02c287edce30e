// The right side bar's connections of the active document: backlinks,
// links, unlinked mentions (searched on demand), tensions with a picker to
// declare a new one, and the concepts the document refers to.

import { backendCommands } from '../../core/channel/backendCommands';
import { isCloudDocPath } from '../../core/frontmatter';
import type { PluginContext } from '../../core/plugins/pluginHost';
import type { MountContext, ThemeTokens } from '../../core/registries/registries';
import { basename } from './docMeta';
import { escapeRegExp } from '../../core/search/variantSearch';
import { el, hoverBackground, sectionHeading, sidePanel } from './dom';
import { titleMatchScore } from './wikilinkCompletions';
import { zephStore, type ZephIndex } from './zephIndex';
import { zephPersist } from './zephPersist';

export const TENSION_KINDS = [
  { value: 'contradicts', label: 'Contradicts' },
  { value: 'supersedes', label: 'Supersedes' },
  { value: 'questions', label: 'Questions' },
  { value: 'supports', label: 'Supports' },
];

const byCharacter = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export async function findUnlinkedMentions(path: string, index: ZephIndex = zephStore): Promise<string[]> {
  const title = (index.meta(path)?.title ?? '').trim();
  if (title.length < 3 || index.count() < 2) return [];
  try {
    const matches = await backendCommands.zephGrepContent(index.paths(), escapeRegExp(title), true);
    const linking = new Set(index.backlinks(path));
    const found = new Set(matches.map((m) => m.path));
    return [...found].filter((p) => p !== path && !linking.has(p)).sort(byCharacter);
  } catch (err) {
    console.warn('Zeph: unlinked-mentions grep failed', err);
    return [];
  }
}

const collator = new Intl.Collator();

export function tensionCandidates(
  query: string,
  path: string,
  excluded: ReadonlySet<string>,
  index: ZephIndex = zephStore,
): string[] {
  const q = query.trim().toLowerCase();
  const scored: { path: string; title: string; score: number }[] = [];
  for (const other of index.paths()) {
    if (other === path || excluded.has(other)) continue;
    const title = (index.meta(other)?.title || basename(other)).toLowerCase();
    const score = titleMatchScore(title, q);
    if (score === null) continue;
    scored.push({ path: other, title, score });
  }
  scored.sort((a, b) => b.score - a.score || collator.compare(a.title, b.title));
  return scored.slice(0, 8).map((s) => s.path);
}

export function mountConnectionsView(container: HTMLElement, context: PluginContext, host: MountContext): () => void {
  let theme: ThemeTokens = host.theme;
  const outer = sidePanel(theme);
  container.append(outer);
  let active = context.workspace.activeDocument();
  let mentionState: 'idle' | 'loading' | 'done' = 'idle';
  let mentions: string[] = [];
  let mentionRequest = 0;
  let pickerOpen = false;
  let focusPicker = false;
  let kind = 'contradicts';
  let query = '';

  const titleOf = (path: string) => zephStore.meta(path)?.title || basename(path);
  const heading = sectionHeading;
  const open = (path: string, what = 'Zeph backlinks open failed') =>
    context.workspace.openFile(path).catch((err: unknown) => console.error(what, err));
  const docRow = (path: string, text = titleOf(path)) => {
    const row = el(
      'div',
      {
        cursor: 'pointer',
        padding: '1px 4px',
        'border-radius': '3px',
        opacity: '0.85',
        'white-space': 'nowrap',
        overflow: 'hidden',
        'text-overflow': 'ellipsis',
      },
      text,
    );
    row.title = path;
    hoverBackground(row, theme.hoverBg);
    row.addEventListener('click', () => void open(path));
    return row;
  };

  function picker(path: string): HTMLElement[] {
    const toggle = el(
      'div',
      {
        'font-size': '0.85em',
        opacity: '0.7',
        cursor: 'pointer',
        padding: '1px 4px',
        'border-radius': '3px',
      },
      pickerOpen ? '⚡ Mark tension ▾' : '⚡ Mark tension…',
    );
    toggle.title = 'Declare a contradiction / supersession between this document and another';
    hoverBackground(toggle, theme.hoverBg);
    toggle.addEventListener('click', () => {
      pickerOpen = !pickerOpen;
      if (pickerOpen) focusPicker = true;
      else query = '';
      render();
    });
    if (!pickerOpen) return [toggle];
    const shared = {
      'font-size': '1em',
      background: theme.bgColor,
      color: theme.textColor,
      border: `1px solid ${theme.borderColor}`,
      'border-radius': '3px',
    };
    const column = el('div', { display: 'flex', 'flex-direction': 'column', gap: '4px', padding: '6px 4px 2px' });
    const select = el('select', shared);
    for (const k of TENSION_KINDS) {
      const o = el('option', {}, k.label);
      o.value = k.value;
      select.append(o);
    }
    select.value = kind;
    select.addEventListener('change', () => (kind = select.value));
    const input = el('input', { ...shared, outline: 'none', padding: '3px 6px' });
    input.placeholder = 'Find a document to put in tension…';
    input.value = query;
    const listBox = el('div', { 'max-height': '180px', 'overflow-y': 'auto' });
    const excluded = new Set(zephStore.tensionsFor(path).map((t) => (t.a === path ? t.b : t.a)));
    const fill = () => {
      listBox.replaceChildren();
      const found = tensionCandidates(query, path, excluded);
      if (found.length === 0) {
        listBox.append(
          el(
            'div',
            { opacity: '0.45', padding: '3px 4px' },
            query.trim() !== '' ? 'No matching document.' : 'No other indexed documents.',
          ),
        );
        return;
      }
      for (const candidate of found) {
        const row = el(
          'div',
          {
            padding: '2px 6px',
            'border-radius': '3px',
            cursor: 'pointer',
            overflow: 'hidden',
            'text-overflow': 'ellipsis',
            'white-space': 'nowrap',
          },
          titleOf(candidate),
        );
        row.title = candidate;
        hoverBackground(row, theme.hoverBg);
        row.addEventListener('click', () => {
          pickerOpen = false;
          query = '';
          render();
          zephPersist
            .markTension(path, candidate, kind)
            .catch((err: unknown) => console.error('Zeph mark tension failed', err));
        });
        listBox.append(row);
      }
    };
    input.addEventListener('input', () => {
      query = input.value;
      fill();
    });
    fill();
    column.append(select, input, listBox);
    if (focusPicker) {
      focusPicker = false;
      queueMicrotask(() => input.focus());
    }
    return [toggle, column];
  }

  function render(): void {
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement && outer.contains(focused)) return;
    outer.replaceChildren();
    const path = active;
    if (!path) {
      pickerOpen = false;
      outer.append(el('div', { opacity: '0.5' }, 'Open a document to see its backlinks.'));
      return;
    }
    if (!zephStore.meta(path)) {
      pickerOpen = false;
      // A cloud document is only read here: it cannot be charted.
      const text = isCloudDocPath(path)
        ? 'Read from Kova Cloud — not in your library.'
        : 'Not charted in Zeph yet — chart it to see links.';
      outer.append(el('div', { opacity: '0.5' }, text));
      return;
    }
    outer.append(...picker(path));
    const backlinks = zephStore.backlinks(path);
    if (backlinks.length > 0) {
      outer.append(heading(`Backlinks · ${backlinks.length}`));
      for (const p of backlinks) outer.append(docRow(p));
    }
    const links = zephStore.links(path);
    if (links.length > 0) {
      outer.append(heading(`Links · ${links.length}`));
      for (const p of links) outer.append(docRow(p));
    }
    const mentionHead = heading(
      mentionState === 'idle'
        ? '▸ Unlinked mentions'
        : mentionState === 'loading'
          ? '▸ Unlinked mentions · …'
          : `▾ Unlinked mentions · ${mentions.length}`,
    );
    mentionHead.style.cursor = 'pointer';
    mentionHead.style.userSelect = 'none';
    if (mentionState === 'idle') mentionHead.title = 'Scan the library for docs that name this one but don’t link it';
    mentionHead.addEventListener('click', () => {
      mentionRequest += 1;
      mentions = [];
      if (mentionState !== 'idle') {
        mentionState = 'idle';
        render();
        return;
      }
      const mine = mentionRequest;
      mentionState = 'loading';
      render();
      void findUnlinkedMentions(path).then((found) => {
        if (mine !== mentionRequest) return;
        mentions = found;
        mentionState = 'done';
        render();
      });
    });
    outer.append(mentionHead);
    if (mentionState === 'done') {
      if (mentions.length === 0)
        outer.append(el('div', { opacity: '0.5', padding: '1px 4px' }, 'No unlinked mentions.'));
      for (const p of mentions) outer.append(docRow(p));
    }
    const tensions = zephStore.tensionsFor(path);
    if (tensions.length > 0) {
      outer.append(heading(`In tension · ${tensions.length}`));
      for (const t of tensions) {
        const other = t.a === path ? t.b : t.a;
        const row = docRow(other, '');
        row.style.display = 'flex';
        row.style.alignItems = 'center';
        const text = el(
          'span',
          { overflow: 'hidden', 'text-overflow': 'ellipsis', 'min-width': '0', 'flex-shrink': '1' },
          `⚡ ${t.kind}: ${titleOf(other)}`,
        );
        const resolve = el('span', { opacity: '0.6', 'margin-left': '6px' }, '✓');
        resolve.title = 'Resolve tension';
        resolve.addEventListener('click', (e) => {
          e.stopPropagation();
          zephPersist.resolveTension(t.id).catch((err: unknown) => console.error('Zeph resolve failed', err));
        });
        const remove = el(
          'span',
          { 'margin-left': 'auto', 'padding-left': '8px', opacity: '0', transition: 'opacity 0.1s' },
          '×',
        );
        remove.title = 'Delete tension';
        remove.addEventListener('click', (e) => {
          e.stopPropagation();
          zephPersist.deleteTension(t.id).catch((err: unknown) => console.error('Zeph delete tension failed', err));
        });
        row.addEventListener('mouseenter', () => (remove.style.opacity = '0.6'));
        row.addEventListener('mouseleave', () => (remove.style.opacity = '0'));
        row.append(text, resolve, remove);
        outer.append(row);
      }
    }
    const concepts = zephStore.conceptsFor(path);
    if (concepts.length > 0) {
      outer.append(heading(`Concepts · ${concepts.length}`));
      for (const concept of concepts) {
        const line = el('div', { display: 'flex', gap: '4px', padding: '1px 4px', 'align-items': 'center' });
        const name = el(
          'span',
          { overflow: 'hidden', 'text-overflow': 'ellipsis', 'white-space': 'nowrap', 'min-width': '0' },
          `◇ ${concept.name}`,
        );
        name.title = `Concept · referenced by ${concept.count} ${concept.count === 1 ? 'document' : 'documents'}`;
        const plus = el('span', { 'margin-left': 'auto', opacity: '0.6', cursor: 'pointer' }, '＋');
        plus.title = 'Create a note for this concept (in this document’s folder)';
        plus.addEventListener('click', () => {
          zephPersist
            .createConceptDoc(concept.name, path)
            .then((created) => context.workspace.openFile(created))
            .catch((err: unknown) => console.error('Zeph create-note failed', err));
        });
        line.append(name, plus);
        outer.append(line);
        for (const ref of concept.refs) {
          if (ref === path) continue;
          const r = docRow(ref, `↳ ${titleOf(ref)}`);
          r.style.paddingLeft = '12px';
          r.style.opacity = '0.7';
          outer.append(r);
        }
      }
    }
  }

  const activeSub = context.workspace.onDidChangeActiveDocument((path) => {
    active = path;
    pickerOpen = false;
    query = '';
    mentionState = 'idle';
    mentions = [];
    mentionRequest += 1;
    render();
  });
  const unsubscribe = zephStore.subscribe(render);
  const themeSub = host.onThemeChange((tokens) => {
    theme = tokens;
    outer.style.color = tokens.textColor;
    outer.style.fontSize = `${tokens.uiFontSize - 2}px`;
    render();
  });
  render();
  void zephPersist.hydrate().then(render, render);
  return () => {
    activeSub.dispose();
    unsubscribe();
    themeSub.dispose();
    outer.remove();
  };
}
