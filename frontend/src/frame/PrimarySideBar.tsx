// The primary side bar: the sections of the view the activity bar chose, each
// folding and resizable, and the bar's own width handle.

import { useLayoutEffect, useRef, useSyncExternalStore } from 'react';
import { ChevronDown } from 'lucide-react';
import { NamedIcon } from './icons';
import { commandRegistry, type Section, sectionRegistry, viewRegistry } from '../core/registries/registries';
import { useAppStore } from '../core/store/appStore';
import { mountContext } from './mountContext';
import { drawnWidth, SIDEBAR_SHOWN_VAR, usePublishedWidth } from './shownWidth';

const MIN_SECTION = 60;
export const SIDEBAR_MIN = 180;
export const SIDEBAR_MAX = 600;

function ActionIcon({ icon, title }: { icon?: string; title: string }) {
  if (icon) return <NamedIcon name={icon} />;
  return <span className="kova-action-letter">{title.slice(0, 1).toUpperCase()}</span>;
}

export function SideBarSection({ section }: { section: Section }) {
  const ref = useRef<HTMLDivElement>(null);
  // Mounted before the frame that shows the section, so the two come in one redraw.
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const cleanup = section.mount(element, mountContext);
    return () => {
      try {
        cleanup?.();
      } catch {
        // a failing clean-up must not keep the section from going
      }
      element.replaceChildren();
    };
  }, [section]);
  return <div ref={ref} className="kova-section-body" />;
}

/**
 * New heights after dragging the boundary below section `index` by `travel`
 * pixels: growth is taken from the following sections in order (each down
 * to 60), shrinking gives the space to the next one.
 */
export function dragSectionBoundary(heights: number[], index: number, travel: number): number[] {
  const next = heights.slice();
  const following = heights.length - index - 1;
  const max = heights.slice(index).reduce((a, b) => a + b, 0) - MIN_SECTION * following;
  const target = Math.min(max, Math.max(MIN_SECTION, heights[index] + travel));
  let delta = target - heights[index];
  next[index] = target;
  if (delta >= 0) {
    for (let i = index + 1; i < next.length && delta > 0; i++) {
      const take = Math.min(delta, next[i] - MIN_SECTION);
      next[i] -= take;
      delta -= take;
    }
  } else if (index + 1 < next.length) {
    next[index + 1] -= delta;
  }
  return next;
}

export function startDrag(onMove: (dx: number, dy: number) => void, cursor: string, e: React.MouseEvent) {
  e.preventDefault();
  const startX = e.clientX;
  const startY = e.clientY;
  document.body.style.cursor = cursor;
  document.body.style.userSelect = 'none';
  const move = (ev: MouseEvent) => onMove(ev.clientX - startX, ev.clientY - startY);
  const up = () => {
    document.body.style.cursor = '';
    document.body.style.userSelect = '';
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}

export function PrimarySideBar() {
  const activityView = useAppStore((s) => s.activityView);
  const sidebarWidth = useAppStore((s) => s.sidebarWidth);
  const sectionSizes = useAppStore((s) => s.sectionSizes);
  const sectionCollapsed = useAppStore((s) => s.sectionCollapsed);
  const sections = useSyncExternalStore(sectionRegistry.subscribe, sectionRegistry.getItems);
  const views = useSyncExternalStore(viewRegistry.subscribe, viewRegistry.getItems);
  const bodyRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLElement>(null);
  usePublishedWidth(barRef, SIDEBAR_SHOWN_VAR);

  const view = views.find((v) => v.id === activityView);
  const title = activityView === 'explorer' ? 'Explorer' : (view?.title ?? activityView);
  const shown = sections.filter((s) => (s.view ?? 'explorer') === activityView);
  const collapsed = (s: Section) => sectionCollapsed[s.id] ?? s.defaultCollapsed ?? false;
  const expanded = shown.filter((s) => !collapsed(s));
  const lastExpanded = expanded[expanded.length - 1];

  const dragBoundary = (section: Section, e: React.MouseEvent) => {
    const ids = expanded.slice(expanded.indexOf(section)).map((s) => s.id);
    const elements = ids.map((id) => bodyRef.current?.querySelector<HTMLElement>(`[data-section="${id}"]`));
    const start = elements.map((el) => el?.getBoundingClientRect().height ?? MIN_SECTION);
    startDrag(
      (_dx, dy) => {
        const heights = dragSectionBoundary(start, 0, dy);
        ids.slice(0, -1).forEach((id, i) => useAppStore.getState().setSectionSize(id, Math.round(heights[i])));
      },
      'row-resize',
      e,
    );
  };

  return (
    <aside ref={barRef} className="kova-sidebar" style={{ width: sidebarWidth }}>
      <div className="kova-sidebar-header">
        <span className="kova-sidebar-actions">
          {[...(view?.actions ?? [])]
            .sort((a, b) => (a.order ?? 0) - (b.order ?? 0))
            .map((action) => (
              <button
                key={action.id}
                className="kova-icon-btn"
                data-view-action={action.command}
                title={action.title}
                aria-label={action.title}
                onClick={() => void commandRegistry.execute(action.command).catch(() => {})}
              >
                <ActionIcon icon={action.icon} title={action.title} />
              </button>
            ))}
        </span>
      </div>
      <div ref={bodyRef} className="kova-sidebar-body">
        {shown.length === 0 ? <div className="kova-section-empty">{`${title} view — placeholder`}</div> : null}
        {shown.map((section) => {
          const isCollapsed = collapsed(section);
          const fills = section === lastExpanded;
          const stored = sectionSizes[section.id];
          const style: React.CSSProperties = isCollapsed
            ? { flex: '0 0 auto' }
            : fills
              ? { flex: '1 1 0', minHeight: MIN_SECTION }
              : stored
                ? { flex: `0 0 ${Math.max(MIN_SECTION, stored)}px` }
                : { flex: '1 1 0', minHeight: MIN_SECTION };
          const afterLast = isCollapsed && lastExpanded && shown.indexOf(section) > shown.indexOf(lastExpanded);
          const nextExpanded = expanded[expanded.indexOf(section) + 1];
          return (
            <div
              key={section.id}
              data-section={section.id}
              className={`kova-section${afterLast ? ' is-pushed-down' : ''}`}
              style={style}
            >
              <button
                className="kova-section-header"
                onClick={() => useAppStore.getState().setSectionCollapsed(section.id, !isCollapsed)}
              >
                <ChevronDown size={14} className={`kova-caret${isCollapsed ? ' is-collapsed' : ''}`} />
                {section.title.toUpperCase()}
              </button>
              {isCollapsed ? null : <SideBarSection section={section} />}
              {!isCollapsed && nextExpanded ? (
                <div
                  className="kova-section-handle"
                  title="Drag to resize"
                  onMouseDown={(e) => dragBoundary(section, e)}
                />
              ) : null}
            </div>
          );
        })}
      </div>
      <div
        className="kova-sidebar-handle"
        title="Drag to resize"
        onMouseDown={(e) => {
          const start = drawnWidth(barRef.current, useAppStore.getState().sidebarWidth);
          startDrag(
            (dx) => useAppStore.getState().setSidebarWidth(Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, start + dx))),
            'col-resize',
            e,
          );
        }}
      />
    </aside>
  );
}
