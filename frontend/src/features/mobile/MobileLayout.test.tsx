// The narrow layout in a page: the pill and its sheet, pages closing on a tab
// change, the menu sheet's rows, the document controls, the auto-hide on the
// document's scroll container, taps, and the edit toolbar's keyboard rule.

import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type MobileFrameParts, setActiveFormatToggle } from '../../core/seams';
import { commandRegistry, secondarySectionRegistry } from '../../core/registries/registries';
import { useAppStore, useMobileUiStore } from '../../core/store/appStore';
import { stubWindowWidth } from '../../test/pageStubs';
import { isRevealingTap } from './autoHide';
import { MobileLayout } from './MobileLayout';

const frame: MobileFrameParts = {
  openFile: vi.fn(async () => {}),
  HomePage: () => <div data-testid="home-page">home</div>,
  OutlinePanel: () => <div>outline</div>,
  SectionView: ({ section }) => <div>{section.title}</div>,
  scoreQuery: (query, title) => (title.toLowerCase().includes(query.toLowerCase()) ? 1 : 0),
  readingStats: () => ({ words: 3, tokens: 4, minutes: 1 }),
  formatTokenCount: (tokens) => String(tokens),
};

const initialMobile = useMobileUiStore.getState();
beforeEach(() => {
  useMobileUiStore.setState(initialMobile, true);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const pill = () => screen.getByTestId('mobile-pill');
const openDoc = (markdown = '# Title\n\nBody text.\n', path = '/n/Doc.md') =>
  act(() => void useAppStore.getState().addTab(path, markdown));

describe('navigation', () => {
  it('highlights Home with no tab open; pressing it again only shakes it', () => {
    render(<MobileLayout frame={frame} />);
    const home = screen.getByRole('button', { name: 'Home' });
    expect(home.getAttribute('aria-current')).toBe('page');
    fireEvent.click(home);
    expect(useMobileUiStore.getState().mobilePage).toBeNull();
    expect(home.className).toContain('is-shaking');
  });

  it('opens the menu sheet from the pill, and a backdrop tap closes it', () => {
    render(<MobileLayout frame={frame} />);
    fireEvent.click(screen.getByRole('button', { name: 'Menu' }));
    expect(screen.getByRole('dialog', { name: 'Menu' })).toBeTruthy();
    expect(screen.getByText('No open tabs')).toBeTruthy();
    expect(screen.queryByText("Today's note")).toBeNull();
    fireEvent.click(screen.getByTestId('sheet-backdrop'));
    expect(screen.queryByRole('dialog', { name: 'Menu' })).toBeNull();
  });

  it("offers Today's note while the calendar's command is registered", () => {
    const registration = commandRegistry.register({ id: 'kova.calendar.openToday', title: 'Today', run() {} });
    try {
      render(<MobileLayout frame={frame} />);
      act(() => useMobileUiStore.getState().openSheet('home'));
      expect(screen.getByText("Today's note")).toBeTruthy();
    } finally {
      registration.dispose();
    }
  });

  it('lists open tabs in the sheet and activates one on tap, closing the sheet first', () => {
    render(<MobileLayout frame={frame} />);
    openDoc('# A\n', '/n/A.md');
    openDoc('# B\n', '/n/B.md');
    act(() => useMobileUiStore.getState().openSheet('home'));
    fireEvent.click(screen.getByText('A.md'));
    expect(useAppStore.getState().tabs.find((t) => t.id === useAppStore.getState().activeTabId)?.name).toBe('A.md');
    expect(useMobileUiStore.getState().sheet).toBeNull();
  });

  it('closes an open page when another tab is activated', () => {
    render(<MobileLayout frame={frame} />);
    openDoc('# A\n', '/n/A.md');
    fireEvent.click(screen.getByRole('button', { name: 'Bookmarks' }));
    expect(document.querySelector('[data-page="bookmarks"]')).toBeTruthy();
    expect(screen.getByText('Nothing here yet.')).toBeTruthy();
    openDoc('# B\n', '/n/B.md');
    expect(useMobileUiStore.getState().mobilePage).toBeNull();
  });

  it('shows the home page for the welcome page', () => {
    render(<MobileLayout frame={frame} />);
    openDoc();
    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(screen.getByTestId('home-page')).toBeTruthy();
  });

  it('offers to create a note the quick switcher does not find, in edit mode', () => {
    render(<MobileLayout frame={frame} />);
    fireEvent.click(screen.getByRole('button', { name: 'Find or create a note' }));
    const input = screen.getByPlaceholderText('Find or create a note…');
    fireEvent.change(input, { target: { value: 'Groceries' } });
    fireEvent.click(screen.getByText('Create note: Groceries'));
    const tab = useAppStore.getState().tabs.at(-1)!;
    expect(tab.rawMarkdown).toBe('# Groceries\n\n');
    expect(tab.editMode).toBe(true);
    expect(useMobileUiStore.getState().quickSwitcher).toBeNull();
  });
});

describe('document chrome', () => {
  it('offers Edit mode and More for a document, and no top controls for a canvas document', () => {
    render(<MobileLayout frame={frame} />);
    openDoc();
    expect(screen.getByRole('button', { name: 'Edit mode' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    expect(screen.getByRole('menuitem', { name: 'Search in document' })).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Search in document' }));
    expect(useAppStore.getState().roSearchVisible).toBe(true);
    expect(useMobileUiStore.getState().overlayMenu).toBeNull();
    openDoc('---\nlayout: canvas\n---\n\n```canvas\na: b\n```\n', '/n/Board.md');
    expect(screen.queryByTestId('doc-chrome')).toBeNull();
  });

  it('shows no edit toolbar while the keyboard is down, even in edit mode', () => {
    render(<MobileLayout frame={frame} />);
    openDoc();
    act(() => useAppStore.getState().setDocEditMode(useAppStore.getState().activeTabId!, true));
    expect(screen.queryByRole('toolbar', { name: 'Formatting' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Reading mode' })).toBeTruthy();
  });

  it('hides the controls on a scroll down of the document and brings them back on a scroll up', () => {
    stubWindowWidth(true);
    const scroller = document.createElement('div');
    scroller.setAttribute('data-kova-doc-scroll', '');
    document.body.appendChild(scroller);
    render(<MobileLayout frame={frame} />);
    openDoc();
    const scrollTo = (top: number) => {
      scroller.scrollTop = top;
      act(() => void scroller.dispatchEvent(new Event('scroll')));
    };
    expect(useMobileUiStore.getState().fullBleed).toBe(true);
    scrollTo(0);
    scrollTo(30);
    expect(useMobileUiStore.getState().docChrome).toBe(false);
    expect(pill().className).not.toContain('is-shown');
    scrollTo(20);
    expect(useMobileUiStore.getState().docChrome).toBe(false);
    scrollTo(7);
    expect(useMobileUiStore.getState().docChrome).toBe(true);
    // entering edit mode shows the controls and ends the full bleed
    scrollTo(40);
    expect(useMobileUiStore.getState().docChrome).toBe(false);
    act(() => useAppStore.getState().setDocEditMode(useAppStore.getState().activeTabId!, true));
    expect(useMobileUiStore.getState().docChrome).toBe(true);
    expect(useMobileUiStore.getState().fullBleed).toBe(false);
    scroller.remove();
  });
});

describe('drawer and edit toolbar', () => {
  it('shows the outline, plugin sections and all three statistics for a document', () => {
    const registration = secondarySectionRegistry.register({ id: 'x.notes', title: 'Notes', mount() {} });
    try {
      render(<MobileLayout frame={frame} />);
      act(() => useMobileUiStore.getState().setRightDrawer(true));
      expect(screen.getByText('No document open.')).toBeTruthy();
      openDoc();
      expect(screen.getByText('outline')).toBeTruthy();
      expect(screen.getAllByText('Notes')).toHaveLength(2);
      expect(screen.getByText('3 words')).toBeTruthy();
      expect(screen.getByText('~4 tokens')).toBeTruthy();
      expect(screen.getByText('1 min read')).toBeTruthy();
    } finally {
      registration.dispose();
    }
  });

  it('offers formatting above the keyboard in edit mode without taking the focus', async () => {
    const toggle = vi.fn();
    setActiveFormatToggle({ toggle });
    const input = document.createElement('input');
    document.body.appendChild(input);
    try {
      render(<MobileLayout frame={frame} />);
      openDoc();
      act(() => useAppStore.getState().setDocEditMode(useAppStore.getState().activeTabId!, true));
      act(() => input.focus());
      const bold = await screen.findByRole('button', { name: 'Bold' });
      expect(fireEvent.mouseDown(bold)).toBe(false);
      fireEvent.click(bold);
      expect(toggle).toHaveBeenCalledWith('strong');
      expect(document.activeElement).toBe(input);
      expect((screen.getByRole('button', { name: 'Undo' }) as HTMLButtonElement).disabled).toBe(true);
      expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    } finally {
      setActiveFormatToggle(null);
      input.remove();
    }
  });
});

describe('leaving the narrow layout', () => {
  it('gives the wide frame back without full bleed or hidden controls', () => {
    stubWindowWidth(true);
    const view = render(<MobileLayout frame={frame} />);
    openDoc();
    act(() => useMobileUiStore.getState().setDocChrome(false));
    expect(useMobileUiStore.getState().fullBleed).toBe(true);
    view.unmount();
    expect(useMobileUiStore.getState()).toMatchObject({ fullBleed: false, docChrome: true });
  });
});

describe('revealing tap', () => {
  const start = { x: 100, y: 100, at: 0 };
  const inside = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.appendChild(host);
    return host.querySelector('#target')!;
  };

  it.each([
    ['plain text', '<p id="target">words</p>', { x: 104, y: 103, at: 200 }, true],
    ['plain text held too long', '<p id="target">words</p>', { x: 100, y: 100, at: 400 }, false],
    ['plain text after a 13-pixel move', '<p id="target">words</p>', { x: 113, y: 100, at: 100 }, false],
    ['a link', '<a href="#x"><span id="target">link</span></a>', { x: 100, y: 100, at: 100 }, false],
    ['a button', '<button><b id="target">b</b></button>', { x: 100, y: 100, at: 100 }, false],
    ['an interactive block', '<div class="qn-interact"><i id="target">i</i></div>', { x: 100, y: 100, at: 50 }, false],
  ])('a tap on %s', (_name, html, end, expected) => {
    expect(isRevealingTap(inside(html), start, end)).toBe(expected);
  });
});
