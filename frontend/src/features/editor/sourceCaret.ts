// The source editor's drawn selection and caret. The caret is one small element moved to its
// place: the stock drawn caret sits in a layer that starts at the top of the note, so in a long
// note the layer spans hundreds of thousands of pixels and the web view repaints all of it on
// every key. The selection is drawn in a layer of its own as the stock one is, without the stock
// caret layer: hidden, it was still measured, redrawn and its blink restarted on every key, some
// 4 ms of each key's frame. The web view's own selection and caret are hidden.
// Main thread only, like every CodeMirror view plugin.

import { EditorView, layer, RectangleMarker, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { EditorSelection, Prec, type Extension } from '@codemirror/state';

const BLINK_MS = 1200;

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
  private readonly measureRequest = {
    read: (view: EditorView) => caretPlace(view),
    write: (place: CaretPlace | null) => this.draw(place),
  };

  constructor(view: EditorView) {
    this.dom = view.scrollDOM.appendChild(document.createElement('div'));
    this.dom.className = 'kova-source-caret';
    this.dom.setAttribute('aria-hidden', 'true');
    view.requestMeasure(this.measureRequest);
  }

  update(update: ViewUpdate) {
    // A moved caret shows at once: the blink starts again.
    if (update.transactions.some((tr) => tr.selection))
      this.dom.style.animationName =
        this.dom.style.animationName === 'kova-source-caret-blink'
          ? 'kova-source-caret-blink2'
          : 'kova-source-caret-blink';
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
  '&.cm-focused > .cm-scroller > .kova-source-caret': {
    display: 'block',
    animation: `steps(1) kova-source-caret-blink ${BLINK_MS}ms infinite`,
  },
  // Two names for one blink, so that switching them restarts it without a second style pass.
  '@keyframes kova-source-caret-blink': { '0%': {}, '50%': { opacity: 0 }, '100%': {} },
  '@keyframes kova-source-caret-blink2': { '0%': {}, '50%': { opacity: 0 }, '100%': {} },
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
