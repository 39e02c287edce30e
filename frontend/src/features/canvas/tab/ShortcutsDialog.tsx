// The canvas editor's list of keys and gestures, opened from its header bar.

import { X } from 'lucide-react';

export const CANVAS_SHORTCUTS: [string, string][] = [
  ['Double-click node', 'Edit text'],
  ['Drag edge handle', 'Connect to another node'],
  ['Tab / Enter', 'Add child / sibling (mind-map)'],
  ['Drag corner', 'Resize node'],
  ['Shift-click / drag', 'Multi-select / marquee'],
  ['Ctrl+C / V / D', 'Copy / paste / duplicate'],
  ['Ctrl+Z / Shift+Z', 'Undo / redo'],
  ['Delete', 'Remove selection'],
  ['Click edge', 'Edit label / direction / colour'],
  ['Right-click', 'Context menu'],
  ['Scroll / drag bg', 'Zoom / pan'],
];

export function ShortcutsDialog({ onClose }: { onClose(): void }) {
  return (
    <div className="kova-canvas-shortcuts-backdrop" onClick={onClose}>
      <div
        className="kova-canvas-shortcuts"
        role="dialog"
        aria-label="Canvas shortcuts"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="kova-canvas-shortcuts-head">
          <h2>Canvas shortcuts</h2>
          <button type="button" className="kova-canvas-hbtn" title="Close" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <dl>
          {CANVAS_SHORTCUTS.map(([keys, action]) => (
            <div key={keys}>
              <dt>
                <kbd>{keys}</kbd>
              </dt>
              <dd>{action}</dd>
            </div>
          ))}
        </dl>
      </div>
    </div>
  );
}
