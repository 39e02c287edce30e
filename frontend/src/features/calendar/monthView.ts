// The month calendar of the Explorer side bar: days tinted by what was
// started on them, a hover card with the day's documents, a popover to open
// one, and a new draft from today's cell.

import type { MountContext } from '../../core/registries/registries';
import {
  buildHeat,
  type DayRecord,
  dayKey,
  heatLevel,
  heatTint,
  previewLine,
  sizeText,
  type TreeEntry,
  wordCount,
} from './dailyNotes';

const MONTHS = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];
const WEEKDAYS = ['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa'];
const HOVER_DELAY_MS = 180;
const RELOAD_DELAY_MS = 300;
const EDGE = 8;

export interface MonthViewHost {
  heatFolder(): Promise<string | null>;
  listMarkdownTree(folder: string): Promise<TreeEntry[]>;
  readFile(path: string): Promise<string>;
  openFile(path: string): Promise<void>;
  newDraft(): Promise<unknown>;
  heatmapEnabled(): Promise<boolean>;
  onHeatmapChange(listener: (on: boolean) => void): () => void;
  onActiveDocumentChange(listener: () => void): () => void;
  today?: () => Date;
}

/** Where a card of the given size stands over a cell: centred, inside the window, above unless there is no room. */
export function placeOver(
  cell: { left: number; top: number; width: number; bottom: number },
  size: { width: number; height: number },
  windowWidth: number,
): { left: number; top: number } {
  const centred = cell.left + cell.width / 2 - size.width / 2;
  const left = Math.min(Math.max(EDGE, centred), Math.max(EDGE, windowWidth - size.width - EDGE));
  const above = cell.top - EDGE - size.height;
  return { left, top: above < EDGE ? cell.bottom + EDGE : above };
}

const titleFormat = new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'short', day: 'numeric' });

/** The card's and popover's title, such as "Monday, Dec 14". */
export function dayTitle(date: Date): string {
  return titleFormat.format(date);
}

const withoutExtension = (name: string) => name.replace(/\.md$/i, '');

interface DocStats {
  words: number;
  preview: string | null;
}

export function mountCalendar(element: HTMLElement, context: MountContext, host: MonthViewHost): () => void {
  const today = (host.today ?? (() => new Date()))();
  const todayKey = dayKey(today);
  let shownYear = today.getFullYear();
  let shownMonth = today.getMonth();
  let heat = new Map<string, DayRecord>();
  let heatmapOn = true;
  const stats = new Map<string, DocStats>();
  let hoverKey: string | null = null;
  let hoverTimer: ReturnType<typeof setTimeout> | null = null;
  let reloadTimer: ReturnType<typeof setTimeout> | null = null;
  let card: HTMLElement | null = null;
  let popover: { element: HTMLElement; key: string } | null = null;
  let alive = true;

  const root = document.createElement('div');
  root.className = 'kova-calendar';
  element.appendChild(root);

  const hideCard = () => {
    if (hoverTimer !== null) clearTimeout(hoverTimer);
    hoverTimer = null;
    card?.remove();
    card = null;
  };
  const closePopover = () => {
    popover?.element.remove();
    popover = null;
  };

  function place(floating: HTMLElement, cell: HTMLElement) {
    document.body.appendChild(floating);
    const rect = cell.getBoundingClientRect();
    const { left, top } = placeOver(
      rect,
      { width: floating.offsetWidth, height: floating.offsetHeight },
      window.innerWidth,
    );
    floating.style.left = `${left}px`;
    floating.style.top = `${top}px`;
  }

  function line(text: string, className: string) {
    const div = document.createElement('div');
    div.className = className;
    div.textContent = text;
    return div;
  }

  function showCard(key: string, date: Date, cell: HTMLElement) {
    card?.remove();
    const next = document.createElement('div');
    next.className = 'kova-calendar-card';
    next.setAttribute('role', 'tooltip');
    next.appendChild(line(dayTitle(date), 'kova-calendar-card-title'));
    const record = heat.get(key);
    const isToday = key === todayKey;
    if (!record || record.docs.length === 0) {
      next.appendChild(
        line(
          isToday ? 'Nothing started yet — click for a new draft' : 'No documents started this day',
          'kova-calendar-card-text',
        ),
      );
    } else {
      if (record.docs.length === 1) {
        const doc = record.docs[0];
        next.appendChild(line(withoutExtension(doc.name), 'kova-calendar-card-name'));
        const cached = stats.get(`${doc.path}\n${doc.size}`);
        if (cached) {
          next.appendChild(line(`${cached.words} words · ${sizeText(doc.size)}`, 'kova-calendar-card-text'));
          if (cached.preview) next.appendChild(line(cached.preview, 'kova-calendar-card-preview'));
        } else {
          next.appendChild(line(sizeText(doc.size), 'kova-calendar-card-text'));
          void readStats(doc.path, doc.size).then(() => {
            if (alive && hoverKey === key && card) showCard(key, date, cell);
          });
        }
      } else {
        next.appendChild(
          line(`${record.docs.length} documents · ${sizeText(record.bytes)}`, 'kova-calendar-card-text'),
        );
        for (const doc of record.docs.slice(0, 3))
          next.appendChild(line(`${withoutExtension(doc.name)} — ${sizeText(doc.size)}`, 'kova-calendar-card-doc'));
        if (record.docs.length > 3)
          next.appendChild(line(`…and ${record.docs.length - 3} more`, 'kova-calendar-card-text'));
      }
      next.appendChild(line(isToday ? 'Click for a new draft' : 'Click to browse', 'kova-calendar-card-hint'));
    }
    card = next;
    place(next, cell);
  }

  async function readStats(path: string, size: number) {
    const cacheKey = `${path}\n${size}`;
    if (stats.has(cacheKey)) return;
    try {
      const text = await host.readFile(path);
      stats.set(cacheKey, { words: wordCount(text), preview: previewLine(text) });
    } catch (err) {
      console.error('Calendar: failed to read document', err);
    }
  }

  function openPopover(key: string, date: Date, cell: HTMLElement) {
    closePopover();
    hideCard();
    const element = document.createElement('div');
    element.className = 'kova-calendar-popover';
    element.setAttribute('role', 'dialog');
    element.appendChild(line(dayTitle(date), 'kova-calendar-card-title'));
    const docs = heat.get(key)?.docs ?? [];
    if (docs.length === 0) element.appendChild(line('No documents started this day', 'kova-calendar-card-text'));
    for (const doc of docs) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'kova-calendar-doc';
      const name = document.createElement('span');
      name.textContent = withoutExtension(doc.name);
      const size = document.createElement('span');
      size.className = 'kova-calendar-doc-size';
      size.textContent = sizeText(doc.size);
      button.append(name, size);
      button.addEventListener('click', () => {
        closePopover();
        host.openFile(doc.path).catch((err) => console.error('Calendar: failed to open document', err));
      });
      element.appendChild(button);
    }
    popover = { element, key };
    place(element, cell);
  }

  function dayCell(date: Date): HTMLButtonElement {
    const key = dayKey(date);
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.className = 'kova-calendar-day';
    cell.textContent = String(date.getDate());
    cell.dataset.day = key;
    const isToday = key === todayKey;
    const future = !isToday && date.getTime() > today.getTime();
    if (isToday) {
      cell.classList.add('is-today');
      cell.setAttribute('aria-label', 'Start a new draft');
    } else if (future) {
      cell.classList.add('is-future');
      cell.disabled = true;
      cell.setAttribute('aria-label', key);
      return cell;
    } else {
      cell.setAttribute('aria-label', `Documents started on ${key}`);
      const record = heat.get(key);
      if (heatmapOn && record && record.docs.length > 0) {
        const level = heatLevel(record.bytes);
        cell.dataset.level = String(level);
        cell.style.background = heatTint(level) ?? '';
        if (level >= 3) cell.classList.add('is-deep');
      }
    }
    cell.addEventListener('mouseenter', () => {
      hoverKey = key;
      cell.classList.add('is-hover');
      if (hoverTimer !== null) clearTimeout(hoverTimer);
      hoverTimer = setTimeout(() => {
        hoverTimer = null;
        if (!popover && hoverKey === key) showCard(key, date, cell);
      }, HOVER_DELAY_MS);
    });
    cell.addEventListener('mouseleave', () => {
      if (hoverKey === key) hoverKey = null;
      cell.classList.remove('is-hover');
      hideCard();
    });
    cell.addEventListener('click', () => {
      if (isToday) {
        closePopover();
        host.newDraft().catch((err) => console.error('Calendar: new draft failed', err));
        return;
      }
      if (popover?.key === key) closePopover();
      else openPopover(key, date, cell);
    });
    return cell;
  }

  function draw() {
    root.replaceChildren();
    const header = document.createElement('div');
    header.className = 'kova-calendar-header';
    const headerButton = (className: string, text: string, label?: string) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = className;
      b.textContent = text;
      if (label) b.setAttribute('aria-label', label);
      return b;
    };
    const prev = headerButton('kova-calendar-nav', '‹', 'Previous month');
    const title = headerButton('kova-calendar-title', `${MONTHS[shownMonth]} ${shownYear}`);
    title.title = 'Jump to current month';
    const next = headerButton('kova-calendar-nav', '›', 'Next month');
    const move = (delta: number) => {
      const month = shownMonth + delta;
      shownYear += Math.floor(month / 12);
      shownMonth = ((month % 12) + 12) % 12;
      closePopover();
      draw();
    };
    prev.addEventListener('click', () => move(-1));
    next.addEventListener('click', () => move(1));
    title.addEventListener('click', () => {
      shownYear = today.getFullYear();
      shownMonth = today.getMonth();
      closePopover();
      draw();
    });
    header.append(prev, title, next);

    const grid = document.createElement('div');
    grid.className = 'kova-calendar-grid';
    for (const name of WEEKDAYS) grid.appendChild(line(name, 'kova-calendar-weekday'));
    const first = new Date(shownYear, shownMonth, 1);
    for (let i = 0; i < first.getDay(); i++) grid.appendChild(line('', 'kova-calendar-blank'));
    const days = new Date(shownYear, shownMonth + 1, 0).getDate();
    for (let d = 1; d <= days; d++) grid.appendChild(dayCell(new Date(shownYear, shownMonth, d)));
    root.append(header, grid);
  }

  async function loadHeat() {
    try {
      const folder = await host.heatFolder();
      const next = folder ? buildHeat(await host.listMarkdownTree(folder)) : new Map<string, DayRecord>();
      if (!alive) return;
      // Drawn again only for a change: at start-up the month came twice, a repaint each time.
      const unchanged = next.size === 0 && heat.size === 0;
      heat = next;
      if (!unchanged) draw();
    } catch (err) {
      console.error('Calendar: heat load failed', err);
    }
  }

  const onPointerDown = (event: PointerEvent) => {
    if (!popover) return;
    const target = event.target as Node | null;
    if (target && (popover.element.contains(target) || root.contains(target))) return;
    closePopover();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && popover) closePopover();
  };
  document.addEventListener('pointerdown', onPointerDown, true);
  document.addEventListener('keydown', onKeyDown);
  const themeWatch = context.onThemeChange(() => draw());
  const stopHeatmapWatch = host.onHeatmapChange((on) => {
    heatmapOn = on;
    draw();
  });
  const stopDocumentWatch = host.onActiveDocumentChange(() => {
    if (reloadTimer !== null) clearTimeout(reloadTimer);
    reloadTimer = setTimeout(() => {
      reloadTimer = null;
      void loadHeat();
    }, RELOAD_DELAY_MS);
  });

  draw();
  void host
    .heatmapEnabled()
    .then((on) => {
      if (!alive || on === heatmapOn) return;
      heatmapOn = on;
      draw();
    })
    .catch(() => {});
  void loadHeat();

  return () => {
    alive = false;
    hideCard();
    closePopover();
    if (reloadTimer !== null) clearTimeout(reloadTimer);
    document.removeEventListener('pointerdown', onPointerDown, true);
    document.removeEventListener('keydown', onKeyDown);
    themeWatch.dispose();
    stopHeatmapWatch();
    stopDocumentWatch();
    root.remove();
  };
}
