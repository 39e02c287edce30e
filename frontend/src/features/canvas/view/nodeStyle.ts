// The style pickers of an editable canvas: the colour palette shared by the
// node and edge toolbars, the custom-colour popup (colour input, hex field,
// opacity slider, eyedropper), the two remembered custom colours and the
// shape picker. Colour picks act on a selected edge when there is one,
// otherwise on the selected nodes; every change ends with one commit.

import { Palette, Pipette, Shapes } from 'lucide';
import { CANVAS_PALETTE, type CanvasNode } from '../model/canvasModel';
import { barButton, iconElement } from './icons';
import { applyNodeColor } from './nodes';
import type { ViewContext } from './mountCanvasView';

export const RECENT_COLORS_KEY = 'kova-canvas-recent-colors';
const RECENT_SLOTS = 2;
const DEFAULT_OPACITY = 0.12;
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

export const NODE_SHAPES: readonly { type: string; glyph: string; title: string }[] = [
  { type: 'text', glyph: '▭', title: 'Rectangle' },
  { type: 'ellipse', glyph: '⬭', title: 'Ellipse' },
  { type: 'circle', glyph: '◯', title: 'Circle' },
  { type: 'triangle', glyph: '△', title: 'Triangle' },
];

/** The remembered colours as stored: anything but a JSON array reads as none, and an entry that is
 * not a "#rrggbb" colour is dropped, so a damaged store cannot put a bad colour into a canvas file. */
export function readRecentColors(stored: string | null): string[] {
  try {
    const list: unknown = JSON.parse(stored ?? '[]');
    if (!Array.isArray(list)) return [];
    return list
      .slice(0, RECENT_SLOTS)
      .filter((c): c is string => typeof c === 'string' && HEX_COLOR.test(c))
      .map((c) => c.toLowerCase());
  } catch {
    return [];
  }
}

/** The list after remembering a colour: newest first, no repeats ignoring case, at most two. */
export function withRememberedColor(list: readonly string[], colour: string): string[] {
  const c = colour.toLowerCase();
  return [c, ...list.filter((old) => old.toLowerCase() !== c)].slice(0, RECENT_SLOTS);
}

/** What the pickers need of the editing controller. */
export interface NodeStyleHost {
  redrawNode(node: CanvasNode): void;
  applySelection(): void;
}

export interface NodeStyleControls {
  /** The node toolbar's "Colour" and "Shape" buttons. */
  colourButton: HTMLButtonElement;
  shapeButton: HTMLButtonElement;
  setNodesColor(value: string | null): void;
  setNodesOpacity(value: number): void;
  setNodesShape(type: string): void;
  rememberCustomColor(colour: string): void;
  recentCustomColors(): readonly string[];
  /** Opens the palette below a toolbar button (the edge toolbar opens it with its own button). */
  openPalette(anchor: Element): void;
  togglePalette(anchor: Element): void;
  paletteShown(): boolean;
  /** Closes the palette and the custom popup: every selection change does. */
  closePalette(): void;
  closeShapePicker(): void;
  /** Set by edge editing: the colour setter of the selected edge, or null when no edge is selected. */
  edgeColorTarget: (() => ((colour: string | null) => void) | null) | null;
}

const swallowPresses = (element: HTMLElement) => element.addEventListener('pointerdown', (e) => e.stopPropagation());

export function attachNodeStyle(context: ViewContext, host: NodeStyleHost): NodeStyleControls {
  const { root, svg, scene, nodeMap, selection, listen } = context;
  const commit = () => context.commitChange();
  const selectedNodes = () => [...selection].map((id) => nodeMap.get(id)).filter((n): n is CanvasNode => !!n);

  // ----- applying -----
  function setNodesColor(value: string | null) {
    const nodes = selectedNodes();
    for (const node of nodes) {
      node.color = value;
      applyNodeColor(scene, node.id, node.color, node.opacity);
    }
    if (nodes.length) commit();
  }
  function setNodesOpacity(value: number) {
    const nodes = selectedNodes();
    const opacity = Math.min(1, Math.max(0, value));
    for (const node of nodes) {
      node.opacity = opacity;
      applyNodeColor(scene, node.id, node.color, node.opacity);
    }
    if (nodes.length) commit();
  }
  function setNodesShape(type: string) {
    const nodes = selectedNodes();
    for (const node of nodes) {
      node.type = type;
      host.redrawNode(node);
    }
    host.applySelection();
    if (nodes.length) commit();
  }
  const applyColour = (value: string | null) => {
    const edge = controls.edgeColorTarget?.();
    if (edge) edge(value);
    else setNodesColor(value);
  };

  // ----- remembered colours -----
  let recent = (() => {
    try {
      return readRecentColors(localStorage.getItem(RECENT_COLORS_KEY));
    } catch {
      return [];
    }
  })();
  function rememberCustomColor(colour: string) {
    recent = withRememberedColor(recent, colour);
    try {
      localStorage.setItem(RECENT_COLORS_KEY, JSON.stringify(recent));
    } catch {
      /* the list in memory still changes */
    }
    refreshRecent();
  }

  // ----- palette -----
  const palette = document.createElement('div');
  palette.className = 'qn-canvas-palette';
  palette.hidden = true;
  swallowPresses(palette);
  const swatch = (className: string, title: string, click: (button: HTMLButtonElement) => void) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = className;
    button.title = title;
    button.setAttribute('aria-label', title);
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      click(button);
    });
    palette.append(button);
    return button;
  };
  const pickAndClose = (value: string | null) => {
    applyColour(value);
    closePalette();
  };
  for (const [key, colour] of Object.entries(CANVAS_PALETTE)) {
    swatch('qn-canvas-swatch', `Colour ${key}`, () => pickAndClose(key)).style.background = colour;
  }
  swatch('qn-canvas-swatch qn-canvas-swatch-none', 'Default (theme)', () => pickAndClose(null)).textContent = '⌀';
  swatch('qn-canvas-swatch qn-canvas-swatch-custom', 'Custom colour + opacity', (button) => {
    if (popup.hidden) openPopup(button);
    else popup.hidden = true;
  });
  const recentSwatches = Array.from({ length: RECENT_SLOTS }, () =>
    swatch('qn-canvas-swatch qn-canvas-swatch-recent', '', (button) => {
      const colour = button.getAttribute('data-color');
      if (colour) pickAndClose(colour);
    }),
  );
  function refreshRecent() {
    recentSwatches.forEach((button, i) => {
      const colour = recent[i];
      if (colour) {
        button.style.background = colour;
        button.setAttribute('data-color', colour);
        button.title = `Recent ${colour}`;
        button.disabled = false;
        button.classList.remove('qn-canvas-swatch-empty');
      } else {
        button.style.removeProperty('background');
        button.removeAttribute('data-color');
        button.title = 'Recent custom colour';
        button.disabled = true;
        button.classList.add('qn-canvas-swatch-empty');
      }
      button.setAttribute('aria-label', button.title);
    });
  }
  refreshRecent();

  // ----- custom-colour popup -----
  const popup = document.createElement('div');
  popup.className = 'qn-canvas-custom-popup';
  popup.hidden = true;
  swallowPresses(popup);
  const row = (caption: string, ...controls: HTMLElement[]) => {
    const line = document.createElement('div');
    line.className = 'qn-canvas-custom-row';
    const label = document.createElement('span');
    label.className = 'qn-canvas-custom-label';
    label.textContent = caption;
    line.append(label, ...controls);
    popup.append(line);
  };
  const colourInput = document.createElement('input');
  colourInput.type = 'color';
  colourInput.className = 'qn-canvas-custom-color';
  colourInput.setAttribute('aria-label', 'Colour');
  const eyedropButton = document.createElement('button');
  eyedropButton.type = 'button';
  eyedropButton.className = 'qn-canvas-eyedrop-btn';
  eyedropButton.title = 'Copy colour from another node';
  eyedropButton.setAttribute('aria-label', eyedropButton.title);
  eyedropButton.append(iconElement(Pipette, 15));
  const hexInput = document.createElement('input');
  hexInput.type = 'text';
  hexInput.className = 'qn-canvas-hex-text';
  hexInput.maxLength = 7;
  hexInput.placeholder = '#rrggbb';
  hexInput.spellcheck = false;
  hexInput.setAttribute('aria-label', 'Hex colour');
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.className = 'qn-canvas-opacity-slider';
  slider.min = '0';
  slider.max = '100';
  slider.value = String(Math.round(DEFAULT_OPACITY * 100));
  slider.setAttribute('aria-label', 'Opacity');
  row('Colour', colourInput, eyedropButton);
  row('Hex', hexInput);
  row('Opacity', slider);
  // Keys typed into the fields are not canvas shortcuts.
  popup.addEventListener('keydown', (event) => event.stopPropagation());

  function openPopup(anchor: HTMLElement) {
    const single = selection.size === 1 ? nodeMap.get([...selection][0]) : undefined;
    slider.value = String(Math.round((single?.opacity ?? DEFAULT_OPACITY) * 100));
    if (single?.color?.startsWith('#')) colourInput.value = single.color;
    hexInput.value = colourInput.value;
    const base = root.getBoundingClientRect();
    const box = anchor.getBoundingClientRect();
    popup.style.left = `${box.left - base.left}px`;
    popup.style.top = `${box.bottom - base.top + 6}px`;
    popup.hidden = false;
  }
  colourInput.addEventListener('input', () => {
    hexInput.value = colourInput.value;
    applyColour(colourInput.value.toLowerCase());
  });
  colourInput.addEventListener('change', () => rememberCustomColor(colourInput.value));
  hexInput.addEventListener('click', (event) => event.stopPropagation());
  hexInput.addEventListener('input', () => {
    let h = hexInput.value.trim();
    if (h && !h.startsWith('#')) h = `#${h}`;
    if (!HEX_COLOR.test(h)) return;
    colourInput.value = h.toLowerCase();
    applyColour(h.toLowerCase());
  });
  hexInput.addEventListener('change', () => {
    if (HEX_COLOR.test(hexInput.value)) rememberCustomColor(hexInput.value);
  });
  slider.addEventListener('input', () => setNodesOpacity(Number(slider.value) / 100));
  eyedropButton.addEventListener('click', (event) => {
    event.stopPropagation();
    armEyedropper();
    closePalette();
  });

  // ----- eyedropper -----
  const eyedropper = { active: false, targets: [] as string[] };
  function armEyedropper() {
    eyedropper.active = true;
    eyedropper.targets = [...selection];
    root.classList.add('qn-canvas-eyedropping');
  }
  function disarmEyedropper() {
    eyedropper.active = false;
    eyedropper.targets = [];
    root.classList.remove('qn-canvas-eyedropping');
  }
  // Captured on the root so the press is seen before any handler on the SVG.
  listen(
    root,
    'pointerdown',
    (event: PointerEvent) => {
      if (!eyedropper.active || !svg.contains(event.target as Node)) return;
      const group = (event.target as Element).closest('.qn-canvas-node');
      const source = nodeMap.get(group?.getAttribute('data-node-id') ?? '');
      const targets = eyedropper.targets.length ? eyedropper.targets : [...selection];
      disarmEyedropper();
      if (!source) return;
      event.preventDefault();
      event.stopPropagation();
      const painted = targets.map((id) => nodeMap.get(id)).filter((n): n is CanvasNode => !!n);
      for (const node of painted) {
        if (node === source) continue;
        node.color = source.color;
        if (source.opacity === undefined) delete node.opacity;
        else node.opacity = source.opacity;
        applyNodeColor(scene, node.id, node.color, node.opacity);
      }
      if (painted.length) commit();
    },
    true,
  );

  // ----- shape picker -----
  const shapePicker = document.createElement('div');
  shapePicker.className = 'qn-canvas-palette qn-canvas-shape-picker';
  shapePicker.hidden = true;
  swallowPresses(shapePicker);
  for (const shape of NODE_SHAPES) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'qn-canvas-swatch qn-canvas-shape-opt';
    button.title = shape.title;
    button.setAttribute('aria-label', shape.title);
    button.setAttribute('data-shape', shape.type);
    button.textContent = shape.glyph;
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      setNodesShape(shape.type);
      shapePicker.hidden = true;
    });
    shapePicker.append(button);
  }

  // ----- opening and closing -----
  const placeBelow = (picker: HTMLElement, anchor: Element) => {
    const base = root.getBoundingClientRect();
    const box = anchor.getBoundingClientRect();
    picker.style.left = `${(box.left + box.right) / 2 - base.left}px`;
    picker.style.top = `${box.bottom - base.top + 6}px`;
  };
  function closePalette() {
    palette.hidden = true;
    popup.hidden = true;
  }
  function openPalette(anchor: Element) {
    placeBelow(palette, anchor);
    palette.hidden = false;
  }
  function togglePalette(anchor: Element) {
    if (palette.hidden) openPalette(anchor);
    else closePalette();
  }
  const colourButton = barButton('qn-canvas-tb-btn', 'Colour', Palette, 15, () => {
    shapePicker.hidden = true;
    togglePalette(colourButton);
  });
  const shapeButton = barButton('qn-canvas-tb-btn', 'Shape', Shapes, 15, () => {
    closePalette();
    if (shapePicker.hidden) {
      placeBelow(shapePicker, shapeButton);
      shapePicker.hidden = false;
    } else shapePicker.hidden = true;
  });
  root.append(palette, popup, shapePicker);

  const controls: NodeStyleControls = {
    colourButton,
    shapeButton,
    setNodesColor,
    setNodesOpacity,
    setNodesShape,
    rememberCustomColor,
    recentCustomColors: () => recent,
    openPalette,
    togglePalette,
    paletteShown: () => !palette.hidden,
    closePalette,
    closeShapePicker: () => {
      shapePicker.hidden = true;
    },
    edgeColorTarget: null,
  };
  return controls;
}
