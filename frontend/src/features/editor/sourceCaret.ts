// The source editor's drawn selection and caret. The caret is one small element moved to its
// place: the stock drawn caret sits in a layer that starts at the top of the note, so in a long
// note the layer spans hundreds of thousands of pixels and the web view repaints all of it on
// every key. The selection is drawn in a layer of its own as the stock one is, without the stock
// caret layer: hidden, it was still measured, redrawn and its blink restarted on every key, some
// 4 ms of each key's frame. The web view's own selection and caret are hidden.
// The caret blinks by a timer, as the desktop's own fields do, and stops blinking (shown) a few
// seconds after the last move or key: an endless blink kept a software-composited window
// redrawing many times a second at rest. It never blinks while the window is hidden or left.
// Main thread only, like every CodeMirror view plugin.

import { EditorView, layer, RectangleMarker, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { EditorSelection, Prec, type Extension } from '@codemirror/state';
import { onWindowAttention, windowAttended } from '../../core/host/windowAttention';

/** A whole blink: shown half of it, hidden the other half. */
export const BLINK_MS = 1200;
/** The blink stops, the caret shown, this long after the caret last moved. */
export const BLINK_TIMEOUT_MS = 10_000;

/**
 * The caret's blink: shown at once on `restart` (a move, a key, the focus gained), then hidden
 * and shown by turns until `BLINK_TIMEOUT_MS` after it; `stop` ends it shown.
 */
export class CaretBlink {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private since = 0;
  private shown = true;

  constructor(
    private readonly show: (shown: boolean) => void,
    private readonly now: () => number = () => performance.now(),
  ) {}

  restart(): void {
    this.since = this.now();
    this.set(true);
    this.schedule();
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.set(true);
  }

  private schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      // Ends shown: the last turn back on is the one past the timeout.
      if (!this.shown || this.now() - this.since < BLINK_TIMEOUT_MS) {
        this.set(!this.shown);
        this.schedule();
      } else this.set(true);
    }, BLINK_MS / 2);
  }

  private set(shown: boolean): void {
    if (shown === this.shown) return;
    this.shown = shown;
    this.show(shown);
  }
}

export interface CaretPlace {
  left: number;
  top: number;
  height: number;
}

/** Where the main selection's head is drawn, relative to the scroller's content; null when off screen. */
export function caretPlace(view: EditorView): CaretPlace | null {
  const { main } = view.state.selection;
  // The stock caret's own rectangle, in screen pixels; this element is not in a scaled layer.
  const [marker] = RectangleMarker.forRange(view, '', EditorSelection.cursor(main.head, main.assoc));
  if (!marker) return null;
  return { left: marker.left / view.scaleX, top: marker.top / view.scaleY, height: marker.height / view.scaleY };
}

const samePlace = (a: CaretPlace | null, b: CaretPlace | null) =>
  a === b || (!!a && !!b && a.left === b.left && a.top === b.top && a.height === b.height);

class CaretView {
  private readonly dom: HTMLElement;
  private drawn: CaretPlace | null = null;
  private readonly blink: CaretBlink;
  private readonly stopAttention: () => void;
  private readonly measureRequest = {
    read: (view: EditorView) => caretPlace(view),
    write: (place: CaretPlace | null) => this.draw(place),
  };

  constructor(view: EditorView) {
    this.dom = view.scrollDOM.appendChild(document.createElement('div'));
    this.dom.className = 'kova-source-caret';
    this.dom.setAttribute('aria-hidden', 'true');
    view.requestMeasure(this.measureRequest);
    this.blink = new CaretBlink((shown) => (this.dom.style.opacity = shown ? '' : '0'));
    this.stopAttention = onWindowAttention(() => this.blinkWhileSeen(view));
    this.blinkWhileSeen(view);
  }

  private blinkWhileSeen(view: EditorView) {
    if (view.hasFocus && windowAttended(view.dom.ownerDocument)) this.blink.restart();
    else this.blink.stop();
  }

  update(update: ViewUpdate) {
    // A moved caret shows at once: the blink starts again.
    if (update.focusChanged || update.transactions.some((tr) => tr.selection || tr.docChanged))
      this.blinkWhileSeen(update.view);
    if (update.docChanged || update.selectionSet || update.geometryChanged || update.viewportChanged)
      update.view.requestMeasure(this.measureRequest);
  }

  docViewUpdate(view: EditorView) {
    view.requestMeasure(this.measureRequest);
  }

  private draw(place: CaretPlace | null) {
    if (samePlace(this.drawn, place)) return;
    this.drawn = place;
    this.dom.style.visibility = place ? '' : 'hidden';
    if (!place) return;
    this.dom.style.transform = `translate(${place.left}px, ${place.top}px)`;
    this.dom.style.height = `${place.height}px`;
  }

  destroy() {
    this.blink.stop();
    this.stopAttention();
    this.dom.remove();
  }
}

const caretTheme = EditorView.baseTheme({
  '.kova-source-caret': {
    position: 'absolute',
    left: '0',
    top: '0',
    width: '0',
    borderLeft: '1.2px solid currentColor',
    marginLeft: '-0.6px',
    pointerEvents: 'none',
    display: 'none',
    zIndex: '150',
  },
  '&.cm-focused > .cm-scroller > .kova-source-caret': { display: 'block' },
});

/** The selected ranges, behind the text; nothing to measure while the selection is a caret. */
const selectionLayer = layer({
  above: false,
  class: 'cm-selectionLayer',
  markers(view) {
    return view.state.selection.ranges.flatMap((range) =>
      range.empty ? [] : RectangleMarker.forRange(view, 'cm-selectionBackground', range),
    );
  },
  update: (update) => update.docChanged || update.selectionSet || update.viewportChanged,
});

// Above every theme, as the stock drawn selection hides them: a widget's own focused field keeps its caret.
const hideNativeSelection = Prec.highest(
  EditorView.theme({
    '.cm-line': {
      '& ::selection, &::selection': { backgroundColor: 'transparent !important' },
      caretColor: 'transparent !important',
    },
    '.cm-content': {
      caretColor: 'transparent !important',
      '& :focus': {
        caretColor: 'initial !important',
        '&::selection, & ::selection': { backgroundColor: 'Highlight !important' },
      },
    },
  }),
);

/** The selection and the caret drawn by the editor instead of the web view. */
export function sourceSelection(): Extension {
  return [selectionLayer, hideNativeSelection, ViewPlugin.define((view) => new CaretView(view)), caretTheme];
}
