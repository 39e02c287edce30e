// The canvas tab's header bar: name, save state, undo, redo, save and the
// exports, in a wide layout and a narrow one for phones (with a "More" menu).

import { useEffect, useRef, useState } from 'react';
import {
  BookOpen,
  Check,
  Copy,
  FileCode,
  Image as ImageIcon,
  Keyboard,
  Menu,
  MoreHorizontal,
  Redo2,
  Save,
  Undo2,
  Workflow,
} from 'lucide-react';
import { useMobileUiStore } from '../../../core/store/mobileUiStore';
import type { Tab } from '../../../core/store/appStore';
import { withoutMarkdownExtension } from './saveLocation';

export interface CanvasHeaderProps {
  tab: Tab;
  narrow: boolean;
  notice: string | null;
  fileTarget: string | null;
  canUndo: boolean;
  canRedo: boolean;
  needsSaving: boolean;
  copied: boolean;
  onRename(name: string): void;
  onUndo(): void;
  onRedo(): void;
  onSave(): void;
  onCopy(): void;
  onExportPng(): void;
  onExportSvg(): void;
  onRelayout(kind: string): void;
  onToggleShortcuts(): void;
  onBackToReading?(): void;
}

function nameTooltip(tab: Tab, fileTarget: string | null): string {
  if (tab.kind === 'doc') return 'Document name (rename via the file tree)';
  if (fileTarget) return `Canvas file: ${fileTarget}`;
  return 'Canvas file name — the first Save puts it in your Zeph folder, under Canvas/';
}

const LAYOUTS: [string, string][] = [
  ['Auto-layout: tree →', 'tree-h'],
  ['Auto-layout: tree ↓', 'tree-v'],
  ['Auto-layout: radial', 'radial'],
  ['Auto-layout: force', 'force'],
];

function MoreMenu(props: CanvasHeaderProps) {
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', outside, true);
    return () => window.removeEventListener('pointerdown', outside, true);
  }, [open]);
  const entry = (label: string, run: () => void) => (
    <button
      key={label}
      type="button"
      role="menuitem"
      onClick={() => {
        setOpen(false);
        run();
      }}
    >
      {label}
    </button>
  );
  return (
    <div className="kova-canvas-more" ref={menu}>
      <button type="button" className="kova-canvas-hbtn" title="More" aria-label="More" onClick={() => setOpen(!open)}>
        <MoreHorizontal size={16} />
      </button>
      {open ? (
        <div className="kova-canvas-menu" role="menu">
          {entry(props.copied ? 'Copied' : 'Copy view as PNG', props.onCopy)}
          {entry('Export PNG', props.onExportPng)}
          {entry('Export SVG', props.onExportSvg)}
          {LAYOUTS.map(([label, kind]) => entry(label, () => props.onRelayout(kind)))}
          {props.onBackToReading ? entry('Back to reading', props.onBackToReading) : null}
        </div>
      ) : null}
    </div>
  );
}

export function CanvasHeader(props: CanvasHeaderProps) {
  const { tab, narrow, notice } = props;
  const isDoc = tab.kind === 'doc';
  const saved = `Saved to ${notice}`;
  const button = (title: string, icon: React.ReactNode, run: () => void, disabled = false) => (
    <button
      type="button"
      className="kova-canvas-hbtn"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={run}
    >
      {icon}
    </button>
  );
  return (
    <div className={`kova-canvas-header${narrow ? ' kova-canvas-header-narrow' : ''}`}>
      {narrow ? (
        button('Menu', <Menu size={16} />, () => useMobileUiStore.getState().openSheet('home'))
      ) : (
        <Workflow size={16} className="kova-canvas-header-icon" aria-hidden />
      )}
      <input
        className="kova-canvas-name"
        value={isDoc ? withoutMarkdownExtension(tab.name) : tab.name}
        readOnly={isDoc}
        title={nameTooltip(tab, props.fileTarget)}
        aria-label="Canvas name"
        onChange={(event) => props.onRename(event.target.value)}
      />
      {narrow ? null : notice ? (
        <span className="kova-canvas-saved" title={props.fileTarget ?? ''}>
          {saved}
        </span>
      ) : (
        <span className="kova-canvas-ext">.md</span>
      )}
      {button('Undo (Ctrl+Z)', <Undo2 size={16} />, props.onUndo, !props.canUndo)}
      {button('Redo (Ctrl+Shift+Z)', <Redo2 size={16} />, props.onRedo, !props.canRedo)}
      <button
        type="button"
        className="kova-canvas-hbtn kova-canvas-save"
        title={props.needsSaving ? 'Save (Ctrl+S)' : 'Saved'}
        aria-label="Save"
        disabled={!props.needsSaving}
        onClick={props.onSave}
      >
        <Save size={16} />
        {props.needsSaving ? <span className="kova-canvas-dirty-dot" aria-hidden /> : null}
      </button>
      {narrow ? (
        <MoreMenu {...props} />
      ) : (
        <>
          {button(
            'Copy current view to clipboard (PNG)',
            props.copied ? <Check size={16} /> : <Copy size={16} />,
            props.onCopy,
          )}
          {button('Export PNG (full canvas)', <ImageIcon size={16} />, props.onExportPng)}
          {button('Export SVG', <FileCode size={16} />, props.onExportSvg)}
          {button('Keyboard shortcuts', <Keyboard size={16} />, props.onToggleShortcuts)}
          {props.onBackToReading ? button('Back to reading', <BookOpen size={16} />, props.onBackToReading) : null}
        </>
      )}
      {narrow && notice ? <div className="kova-canvas-saved-float">{saved}</div> : null}
    </div>
  );
}
