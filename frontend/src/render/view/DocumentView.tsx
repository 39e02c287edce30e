import {
  useEffect,
  useRef,
  useState,
  type ComponentType,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
import { useAppStore } from '../../core/store/appStore';
import { hostServices } from '../../core/host/hostServices';
import { contextMenu } from '../../core/registries/registries';
import { isCloudDocPath } from '../../core/frontmatter/frontMatter';
import { lastWriteWaits, showWholeDocument, skipPartsOffScreen, writeDocumentBody } from './patchBody';
import { runHydrators } from './hydrators';
import { applyTaskClick, clickHitsBox, taskBoxOf } from './taskClick';
import { bookmarkAt } from './bookmark';
import { containerClass, isFullBleed } from './containerClass';
import { useSearchDisplayHtml } from './searchMarksView';

type EditorSetup = (body: HTMLElement) => () => void;
type ViewSetup = (body: HTMLElement, state: { editMode: boolean; htmlChanged: boolean }) => () => void;

// A document this long (characters of text) lets the web view skip its parts off screen.
export const LONG_DOCUMENT_TEXT = 512 * 1024;

let editorSetup: EditorSetup | null = null;
let viewSetup: ViewSetup | null = null;
let titleLine: ComponentType | null = null;

export interface BookReaderViewProps {
  bodyRef: RefObject<HTMLElement | null>;
  wrapperRef: RefObject<HTMLElement | null>;
  containerRef: RefObject<HTMLElement | null>;
  html: string;
  reading: boolean;
}

let bookReader: ComponentType<BookReaderViewProps> | null = null;

/** The book reader lays out and turns the pages of a book; it is mounted for the book layout. */
export function setBookReader(component: ComponentType<BookReaderViewProps> | null): void {
  bookReader = component;
}

/** The in-place editor attaches itself here; it gets the body in edit mode and returns its cleanup. */
export function setEditModeSetup(setup: EditorSetup | null): void {
  editorSetup = setup;
}

/** Link following and the reading tools attach here in either mode, after the hydrators; it returns its cleanup. */
export function setViewSetup(setup: ViewSetup | null): void {
  viewSetup = setup;
}

/** The document title line shown above the body in the normal layouts. */
export function setDocTitleLine(component: ComponentType | null): void {
  titleLine = component;
}

function activeTab() {
  const s = useAppStore.getState();
  return s.tabs.find((t) => t.id === s.activeTabId);
}

function saveQuietly(): void {
  try {
    void hostServices()
      .saveActiveDoc()
      .catch(() => undefined);
  } catch {
    // no host yet: the edit stays in the tab, unsaved
  }
}

function handleTaskClick(body: HTMLElement, event: MouseEvent): void {
  const target = event.target as Element | null;
  const item = target?.closest?.('li[data-task-line]');
  if (!item || !body.contains(item)) return;
  const box = taskBoxOf(item);
  if (!box || !clickHitsBox(box, event.target, event.clientX, event.clientY)) return;
  const tab = activeTab();
  if (!tab || tab.kind !== 'doc') return;
  if (tab.protectMode === 'write' && !tab.protectUnlocked) return;
  const checked = item.getAttribute('data-task-checked') === '1';
  const s = useAppStore.getState();
  if (s.docEditMode && box.closest('[data-editable]')) return; // the in-place editor commits its own block
  event.preventDefault();
  const marker = s.documentLayout === 'book' ? body.querySelector('[data-book-chapter]') : null;
  const next = applyTaskClick({
    text: tab.rawMarkdown,
    line: Number(item.getAttribute('data-task-line')),
    checked,
    bookChapter: marker ? Number(marker.getAttribute('data-book-chapter')) : null,
  });
  if (next === null) return;
  s.commitDocEdit(tab.id, next);
  if (tab.path && !isCloudDocPath(tab.path)) saveQuietly();
}

function openContextMenu(event: ReactMouseEvent, container: HTMLElement): void {
  const s = useAppStore.getState();
  const tab = activeTab();
  if (s.documentLayout === 'book' && !s.docEditMode) {
    event.preventDefault();
    return;
  }
  // A canvas being read keeps its own right click; a freeform document has the reading menu.
  if (s.documentLayout === 'canvas' && !s.docEditMode) {
    event.preventDefault();
    return;
  }
  const target = event.target as Element;
  const context: Record<string, unknown> = {
    path: s.currentFile ?? '',
    selection: window.getSelection()?.toString() ?? '',
  };
  if (s.activeTabId) context.tabId = s.activeTabId;
  const href = target.closest?.('a[href]')?.getAttribute('href');
  if (href) context.linkHref = href;
  if (!s.docEditMode && s.currentFile) {
    const docName = tab?.name || s.currentFile;
    context.bookmark = bookmarkAt(s.currentFile, docName, s.headings, event.clientY, (id) => {
      const el = container.ownerDocument.getElementById(id);
      return el ? el.getBoundingClientRect().top : null;
    });
  }
  contextMenu.open(event, s.docEditMode ? 'doc-edit' : 'doc-read', context);
}

/** Shows the active document: writes its HTML when it changed, keeps its styles inside, blocks remote content, brings blocks to life. */
export function DocumentView() {
  const html = useAppStore((s) => s.renderedHTML);
  const readingWidth = useAppStore((s) => s.readingWidth);
  const theme = useAppStore((s) => (s.theme === 'dark' ? 'dark' : 'light'));
  const layout = useAppStore((s) => s.documentLayout);
  const editMode = useAppStore((s) => s.docEditMode);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const bodyRef = useRef<HTMLDivElement>(null);
  const containerRef = useRef<HTMLDivElement>(null);
  const wrapperRef = useRef<HTMLDivElement>(null);
  const written = useRef<string | null>(null);
  // Whether edit mode may have left blocks of the body editable.
  const editedBody = useRef(false);
  const displayHtml = useSearchDisplayHtml(html, bodyRef);
  // Counts the long additions that finished going onto the page after their write: each brings
  // blocks for the hydrators and the view.
  const [grown, setGrown] = useState(0);
  const grownSeen = useRef(0);
  const book = layout === 'book' && !editMode;

  useEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    let cancelled = false;
    const rewrite = written.current !== displayHtml;
    const htmlChanged = rewrite || grownSeen.current !== grown;
    grownSeen.current = grown;
    // The book's pages are laid out from the body's own children; the editor works on the
    // whole body, so there a long document is written at once.
    const gradual = !editMode && !book;
    // Not in edit mode: a caret in a block whose part was written again while the parts around
    // it were skipped lost its focus.
    const long = gradual && useAppStore.getState().rawMarkdown.length >= LONG_DOCUMENT_TEXT;
    if (rewrite) {
      const onAllShown = gradual ? () => setGrown((n) => n + 1) : undefined;
      writeDocumentBody(body, displayHtml, { grouped: !book, long, onAllShown });
      written.current = displayHtml;
    } else {
      skipPartsOffScreen(body, long);
      if (!gradual) showWholeDocument();
    }
    // A later part of a long rendering leaves pieces to go on the page afterwards; the pass once
    // they are there does the work, and a pass over the whole body here cost 10-17 ms.
    if (!rewrite || !lastWriteWaits(body)) runHydrators(body, { theme, editMode, cancelled: () => cancelled });
    const viewTeardown = viewSetup?.(body, { editMode, htmlChanged });
    let teardown: (() => void) | null = null;
    if (editMode && editorSetup) teardown = editorSetup(body);
    if (editMode) editedBody.current = true;
    else if (editedBody.current) {
      editedBody.current = false;
      // Only blocks left editable by edit mode, and only once it is left: touching every block
      // cost each part of a long document 5-7 ms, and the walk for them 15-25 ms.
      body.querySelectorAll('[data-editable][contenteditable], [data-editable].qn-editable').forEach((el) => {
        el.removeAttribute('contenteditable');
        el.classList.remove('qn-editable');
      });
    }
    return () => {
      cancelled = true;
      teardown?.();
      viewTeardown?.();
    };
  }, [displayHtml, theme, editMode, book, grown]);

  useEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    const onClick = (event: MouseEvent) => handleTaskClick(body, event);
    body.addEventListener('click', onClick);
    return () => body.removeEventListener('click', onClick);
  }, [html]);

  const fullBleed = isFullBleed(layout);
  const TitleLine = titleLine;
  const BookReader = layout === 'book' ? bookReader : null;
  return (
    <div
      ref={containerRef}
      className={containerClass(layout, editMode, readingWidth)}
      data-reading-width={fullBleed || book ? undefined : readingWidth}
      onDragStart={(e) => e.preventDefault()}
      onContextMenu={(e) => containerRef.current && openContextMenu(e, containerRef.current)}
    >
      {!fullBleed && !book && TitleLine ? <TitleLine /> : null}
      <div
        ref={wrapperRef}
        className={book ? 'relative h-full overflow-hidden mx-auto' : undefined}
        style={book ? { maxWidth: '46rem' } : { display: 'contents' }}
      >
        <div ref={bodyRef} className="markdown-body" data-pane-tab={activeTabId ?? ''} />
      </div>
      {BookReader ? (
        <BookReader
          bodyRef={bodyRef}
          wrapperRef={wrapperRef}
          containerRef={containerRef}
          html={displayHtml}
          reading={book}
        />
      ) : null}
    </div>
  );
}
