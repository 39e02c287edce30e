import { ChevronRight } from 'lucide-react';
import { NamedIcon } from './icons';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import {
  commandRegistry,
  contextMenu,
  MENU_ROW_HEIGHT,
  MENU_WIDTH,
  type MenuItem,
  menuPlacement,
  menuRegistry,
  visibleItems,
} from '../core/registries/registries';

function choose(surface: string, item: MenuItem, context: unknown): void {
  if (!item.command) return;
  contextMenu.close();
  const arg = item.args ? item.args(context) : undefined;
  const run = arg === undefined ? commandRegistry.execute(item.command) : commandRegistry.execute(item.command, arg);
  run.catch((err) => console.error(`menu item ${surface}/${item.id} failed:`, err));
}

function submenuItems(item: MenuItem, context: unknown): MenuItem[] {
  try {
    return visibleItems(item.submenu?.(context) ?? [], context);
  } catch {
    return [];
  }
}

export function ContextMenu() {
  const state = useSyncExternalStore(contextMenu.subscribe, contextMenu.getState);
  useSyncExternalStore(menuRegistry.subscribe, () => menuRegistry.getItems(state?.surface));
  const [highlight, setHighlight] = useState(0);
  const [openSub, setOpenSub] = useState<{ item: MenuItem; rect: DOMRect } | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setHighlight(0);
    setOpenSub(null);
    if (!state) return;
    const onPress = (e: Event) => {
      if (!menuRef.current?.parentElement?.contains(e.target as Node)) contextMenu.close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      contextMenu.close();
    };
    const close = () => contextMenu.close();
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', close);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', close);
      window.removeEventListener('resize', close);
    };
  }, [state]);

  if (!state) return null;
  const items = visibleItems(menuRegistry.getItems(state.surface), state.context);
  if (items.length === 0) return null;
  const { left, top } = menuPlacement(state.x, state.y, items.length, window.innerWidth, window.innerHeight);

  const rows = (list: MenuItem[], sub: boolean) =>
    list.map((item, index) => (
      <div key={item.id}>
        {item.separatorBefore && index > 0 ? <div className="kova-menu-separator" /> : null}
        <div
          className={`kova-menu-row${!sub && index === highlight ? ' is-highlighted' : ''}${item.danger ? ' is-danger' : ''}`}
          onMouseDown={(e) => e.preventDefault()}
          onMouseEnter={(e) => {
            if (sub) return;
            setHighlight(index);
            setOpenSub(item.submenu ? { item, rect: e.currentTarget.getBoundingClientRect() } : null);
          }}
          onClick={() => choose(state.surface, item, state.context)}
        >
          <span className="kova-menu-icon">
            <NamedIcon name={item.icon} />
          </span>
          <span className="kova-menu-title">{item.title}</span>
          {item.submenu ? <ChevronRight size={14} className="kova-menu-more" /> : null}
        </div>
      </div>
    ));

  let submenu = null;
  if (openSub) {
    const list = submenuItems(openSub.item, state.context);
    const height = MENU_ROW_HEIGHT * list.length + 8;
    let subLeft = openSub.rect.right - 2;
    if (subLeft + MENU_WIDTH > window.innerWidth - 4) subLeft = Math.max(4, openSub.rect.left - MENU_WIDTH + 2);
    const subTop =
      openSub.rect.top + height > window.innerHeight ? Math.max(4, window.innerHeight - height - 4) : openSub.rect.top;
    submenu = (
      <div className="kova-menu" style={{ left: subLeft, top: subTop, width: MENU_WIDTH, maxHeight: '70vh' }}>
        {list.length === 0 ? <div className="kova-menu-row is-empty">(empty)</div> : rows(list, true)}
      </div>
    );
  }

  return (
    <div className="kova-menu-layer">
      <div
        ref={menuRef}
        className="kova-menu"
        tabIndex={-1}
        style={{ left, top, width: MENU_WIDTH }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') setHighlight((h) => (h + 1) % items.length);
          else if (e.key === 'ArrowUp') setHighlight((h) => (h - 1 + items.length) % items.length);
          else if (e.key === 'Enter' && !items[highlight]?.submenu)
            choose(state.surface, items[highlight], state.context);
          else return;
          e.preventDefault();
        }}
      >
        {rows(items, false)}
      </div>
      {submenu}
    </div>
  );
}
