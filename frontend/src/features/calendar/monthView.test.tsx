// The month view in a page: its cells and tints, the hover card, the day
// popover, today's new draft, month navigation and the heat reloads.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testMountContext } from '../../test/pageStubs';
import type { TreeEntry } from './dailyNotes';
import { dayTitle, mountCalendar, type MonthViewHost, placeOver } from './monthView';

const context = testMountContext;

const at = (day: number, hour = 9) => new Date(2026, 11, day, hour).getTime();
const entry = (name: string, size: number, created: number): TreeEntry => ({
  name,
  path: `/notes/${name}`,
  isDir: false,
  size,
  created,
});

function fakeHost(entries: TreeEntry[]) {
  let heatmapListener: ((on: boolean) => void) | null = null;
  let documentListener: (() => void) | null = null;
  const host = {
    heatFolder: async () => '/notes',
    listMarkdownTree: vi.fn(async () => entries),
    readFile: vi.fn(async () => '---\na: 1\n---\n\n## Plan for **today**\nmore words here'),
    openFile: vi.fn(async () => {}),
    newDraft: vi.fn(async () => {}),
    heatmapEnabled: async () => true,
    onHeatmapChange: (listener: (on: boolean) => void) => {
      heatmapListener = listener;
      return () => (heatmapListener = null);
    },
    onActiveDocumentChange: (listener: () => void) => {
      documentListener = listener;
      return () => (documentListener = null);
    },
    today: () => new Date(2026, 11, 14, 10),
  } satisfies MonthViewHost;
  return { host, setHeatmap: (on: boolean) => heatmapListener?.(on), changeDocument: () => documentListener?.() };
}

let element: HTMLElement;
let unmount: (() => void) | undefined;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  element = document.createElement('div');
  document.body.appendChild(element);
});
afterEach(() => {
  unmount?.();
  unmount = undefined;
  element.remove();
  vi.useRealTimers();
});

const cell = (key: string) => element.querySelector<HTMLButtonElement>(`[data-day="${key}"]`)!;
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

async function mount(entries: TreeEntry[]) {
  const fake = fakeHost(entries);
  unmount = mountCalendar(element, context, fake.host);
  await flush();
  return fake;
}

describe('month view', () => {
  it('lays out the month from Sunday with today, past and future cells', async () => {
    await mount([]);
    expect(element.querySelector('.kova-calendar-title')!.textContent).toBe('December 2026');
    const weekdays = [...element.querySelectorAll('.kova-calendar-weekday')].map((w) => w.textContent);
    expect(weekdays).toEqual(['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa']);
    // 1 December 2026 is a Tuesday
    expect(element.querySelectorAll('.kova-calendar-blank')).toHaveLength(2);
    expect(element.querySelectorAll('.kova-calendar-day')).toHaveLength(31);
    expect(cell('2026-12-14').getAttribute('aria-label')).toBe('Start a new draft');
    expect(cell('2026-12-15').disabled).toBe(true);
    expect(cell('2026-12-15').getAttribute('aria-label')).toBe('2026-12-15');
    expect(cell('2026-12-13').getAttribute('aria-label')).toBe('Documents started on 2026-12-13');
  });

  it('draws the month once when the heat it loads is empty, and again when it holds days', async () => {
    const empty = fakeHost([]);
    unmount = mountCalendar(element, context, empty.host);
    const drawn = element.querySelector('.kova-calendar-grid');
    await flush();
    expect(element.querySelector('.kova-calendar-grid')).toBe(drawn);
    unmount();

    const full = fakeHost([entry('a.md', 300, at(3))]);
    unmount = mountCalendar(element, context, full.host);
    const first = element.querySelector('.kova-calendar-grid');
    await flush();
    expect(element.querySelector('.kova-calendar-grid')).not.toBe(first);
    expect(cell('2026-12-03').dataset.level).toBe('1');
  });

  it('tints days by level and draws deep levels with the light number', async () => {
    const fake = await mount([entry('a.md', 300, at(3)), entry('b.md', 250, at(3)), entry('big.md', 9000, at(5))]);
    expect(cell('2026-12-03').dataset.level).toBe('2');
    expect(cell('2026-12-03').classList.contains('is-deep')).toBe(false);
    expect(cell('2026-12-05').dataset.level).toBe('4');
    expect(cell('2026-12-05').classList.contains('is-deep')).toBe(true);
    expect(cell('2026-12-06').dataset.level).toBeUndefined();
    fake.setHeatmap(false);
    expect(cell('2026-12-03').dataset.level).toBeUndefined();
  });

  it('shows the hover card after 180 ms and fills a single document from the file', async () => {
    await mount([entry('Plan.md', 300, at(3))]);
    cell('2026-12-03').dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(179);
    expect(document.querySelector('.kova-calendar-card')).toBeNull();
    vi.advanceTimersByTime(1);
    const card = () => document.querySelector('.kova-calendar-card')!;
    expect(card().textContent).toContain('Thursday, Dec 3');
    expect(card().textContent).toContain('300 B');
    await flush();
    expect(card().textContent).toContain('11 words · 300 B');
    expect(card().querySelector('.kova-calendar-card-preview')!.textContent).toBe('Plan for today');
    expect(card().textContent).toContain('Click to browse');
    cell('2026-12-03').dispatchEvent(new MouseEvent('mouseleave'));
    expect(document.querySelector('.kova-calendar-card')).toBeNull();
  });

  it('sums several documents in the card and names the three largest', async () => {
    await mount([1, 2, 3, 4, 5].map((n) => entry(`d${n}.md`, n * 100, at(2))));
    cell('2026-12-02').dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(200);
    const text = document.querySelector('.kova-calendar-card')!.textContent;
    expect(text).toContain('5 documents · 1.5 KB');
    expect(text).toContain('d5 — 500 B');
    expect(text).not.toContain('d2 — ');
    expect(text).toContain('…and 2 more');
  });

  it('words the card of an empty today and an empty past day', async () => {
    await mount([]);
    cell('2026-12-14').dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(200);
    expect(document.querySelector('.kova-calendar-card')!.textContent).toContain(
      'Nothing started yet — click for a new draft',
    );
    cell('2026-12-14').dispatchEvent(new MouseEvent('mouseleave'));
    cell('2026-12-01').dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(200);
    expect(document.querySelector('.kova-calendar-card')!.textContent).toContain('No documents started this day');
  });

  it('starts a new draft from today and opens a document from a past day', async () => {
    const fake = await mount([entry('Plan.md', 300, at(3))]);
    cell('2026-12-14').click();
    expect(fake.host.newDraft).toHaveBeenCalledOnce();
    cell('2026-12-03').click();
    const doc = document.querySelector<HTMLButtonElement>('.kova-calendar-popover .kova-calendar-doc')!;
    expect(doc.textContent).toBe('Plan300 B');
    doc.click();
    expect(fake.host.openFile).toHaveBeenCalledWith('/notes/Plan.md');
    expect(document.querySelector('.kova-calendar-popover')).toBeNull();
  });

  it('closes the popover on a second click, on Escape and on a press outside', async () => {
    await mount([]);
    const popover = () => document.querySelector('.kova-calendar-popover');
    cell('2026-12-01').click();
    expect(popover()!.textContent).toContain('No documents started this day');
    cell('2026-12-01').click();
    expect(popover()).toBeNull();
    cell('2026-12-01').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(popover()).toBeNull();
    cell('2026-12-01').click();
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    expect(popover()).toBeNull();
  });

  it('wraps months across years and jumps back to today', async () => {
    await mount([]);
    const nav = (label: string) => element.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!;
    nav('Next month').click();
    expect(element.querySelector('.kova-calendar-title')!.textContent).toBe('January 2027');
    nav('Previous month').click();
    nav('Previous month').click();
    expect(element.querySelector('.kova-calendar-title')!.textContent).toBe('November 2026');
    element.querySelector<HTMLButtonElement>('.kova-calendar-title')!.click();
    expect(element.querySelector('.kova-calendar-title')!.textContent).toBe('December 2026');
  });

  it('reloads the heat 300 ms after the last change of the active document', async () => {
    const fake = await mount([]);
    expect(fake.host.listMarkdownTree).toHaveBeenCalledTimes(1);
    fake.changeDocument();
    vi.advanceTimersByTime(200);
    fake.changeDocument();
    vi.advanceTimersByTime(299);
    await flush();
    expect(fake.host.listMarkdownTree).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    await flush();
    expect(fake.host.listMarkdownTree).toHaveBeenCalledTimes(2);
  });

  it('removes its container, card and popover when unmounted', async () => {
    await mount([]);
    cell('2026-12-01').click();
    unmount!();
    unmount = undefined;
    expect(element.children).toHaveLength(0);
    expect(document.querySelector('.kova-calendar-popover')).toBeNull();
  });
});

describe('placement', () => {
  it('centres above the cell, inside the window, and below when there is no room', () => {
    expect(placeOver({ left: 100, top: 300, width: 20, bottom: 320 }, { width: 200, height: 80 }, 1000)).toEqual({
      left: 10,
      top: 212,
    });
    expect(placeOver({ left: 2, top: 50, width: 20, bottom: 70 }, { width: 200, height: 80 }, 1000)).toEqual({
      left: 8,
      top: 78,
    });
    expect(placeOver({ left: 980, top: 300, width: 20, bottom: 320 }, { width: 200, height: 80 }, 1000).left).toBe(792);
  });

  it('titles a day as a long weekday, short month and day', () => {
    expect(dayTitle(new Date(2026, 11, 14))).toBe('Monday, Dec 14');
  });
});
