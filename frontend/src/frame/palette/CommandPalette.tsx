// The quick-open and command-palette overlay: a ">" at the start of the text
// searches commands, anything else searches files.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { commandRegistry } from '../../core/registries/registries';
import { hostServices } from '../../core/host/hostServices';
import { useAppStore } from '../../core/store/appStore';
import { zephStore } from '../../core/seams';
import { collectCandidates, createFileRanker, itemHeaders, type PaletteItem, rankItems } from './paletteItems';

const PLACEHOLDER = 'Search files by name…  (› for commands)';

function runItem(item: PaletteItem): void {
  try {
    const result = item.kind === 'command' ? item.run() : hostServices().openFile(item.path);
    Promise.resolve(result).catch((err) => console.error('Palette action failed', err));
  } catch (err) {
    console.error('Palette action failed', err);
  }
}

function PaletteBox({ close }: { close(): void }) {
  const seed = useAppStore((s) => s.commandPaletteSeed);
  const tabs = useAppStore((s) => s.tabs);
  const recentFiles = useAppStore((s) => s.recentFiles);
  const commands = useSyncExternalStore(commandRegistry.subscribe, commandRegistry.getCommands);
  const [text, setText] = useState(seed);
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    setText(seed);
    setSelected(0);
    input.current?.focus();
  }, [seed]);

  const tabPaths = useMemo(() => tabs.filter((t) => t.kind === 'doc').map((t) => t.path), [tabs]);
  const candidates = useMemo(
    () => collectCandidates(tabPaths, recentFiles, zephStore.paths()),
    [tabPaths, recentFiles],
  );
  const ranker = useMemo(() => createFileRanker(candidates), [candidates]);
  const items = useMemo(() => rankItems(text, commands, candidates, ranker), [text, commands, candidates, ranker]);
  const headers = useMemo(() => itemHeaders(text, items), [text, items]);

  useEffect(() => {
    list.current?.querySelector('.is-selected')?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  const run = (item: PaletteItem | undefined) => {
    if (!item) return;
    close();
    runItem(item);
  };

  return (
    <div
      ref={box}
      className="kova-palette"
      role="dialog"
      aria-label="Command Palette"
      onMouseDown={(e) => e.stopPropagation()}
    >
      <input
        ref={input}
        className="kova-palette-input"
        placeholder={PLACEHOLDER}
        value={text}
        spellCheck={false}
        onBlur={(e) => {
          // Keys typed here reach only the overlay while it is open, whatever takes the focus
          // meanwhile (a document that finished opening, an editor putting its caret back).
          const to = e.relatedTarget as Node | null;
          if (to && box.current?.contains(to)) return;
          queueMicrotask(() => {
            if (input.current?.isConnected && document.activeElement !== input.current) input.current.focus();
          });
        }}
        onChange={(e) => {
          setText(e.target.value);
          setSelected(0);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') setSelected((i) => Math.min(i + 1, Math.max(0, items.length - 1)));
          else if (e.key === 'ArrowUp') setSelected((i) => Math.max(0, i - 1));
          else if (e.key === 'Enter') run(items[selected]);
          else if (e.key === 'Escape') close();
          else return;
          e.preventDefault();
          e.stopPropagation();
        }}
      />
      <div ref={list} className="kova-palette-list" role="listbox">
        {items.length === 0 ? <div className="kova-palette-empty">No matches</div> : null}
        {items.map((item, i) => (
          <div key={item.kind === 'command' ? `c:${item.id}` : `f:${item.path}`}>
            {headers[i] ? <div className="kova-palette-header">{headers[i]}</div> : null}
            <div
              role="option"
              aria-selected={i === selected}
              className={`kova-palette-row${i === selected ? ' is-selected' : ''}`}
              data-palette-item={item.kind === 'command' ? item.id : item.path}
              onMouseEnter={() => setSelected(i)}
              onClick={() => run(item)}
            >
              {item.kind === 'command' ? (
                <span className="kova-palette-title">{item.title}</span>
              ) : (
                <>
                  <span className="kova-palette-title">{item.name}</span>
                  <span className="kova-palette-path">
                    {/* The box runs right to left so that a long path loses its start; the path itself reads left to right. */}
                    <bdi dir="ltr">{item.path}</bdi>
                  </span>
                </>
              )}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

export function CommandPalette({ onClose }: { onClose?(): void }) {
  const open = useAppStore((s) => s.commandPaletteOpen);
  if (!open) return null;
  const close = onClose ?? (() => useAppStore.getState().setCommandPaletteOpen(false));
  return (
    <div className="kova-palette-backdrop" onMouseDown={close}>
      <PaletteBox close={close} />
    </div>
  );
}
