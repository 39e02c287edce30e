// The floating controls of editing: the format bubble over a selection, the
// block handle with its retype menu, the wiki-link completion menu and the
// notice for a block that could not be written back.

import { createElement, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { Bold, Check, Code, GripVertical, Highlighter, Italic, Link, Strikethrough, type IconNode } from 'lucide';

export function Icon({ node, size = 14 }: { node: IconNode; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {node.map(([tag, attrs], i) => createElement(tag, { key: i, ...attrs }))}
    </svg>
  );
}

export interface BubbleAnchor {
  top: number;
  bottom: number;
  centerX: number;
  spaceAbove: number;
  wrapperWidth: number;
}

export interface BubbleFormats {
  strong: boolean;
  em: boolean;
  code: boolean;
  del: boolean;
  mark: boolean;
  link: string | null;
}

export const bubbleGap = 8;
export const bubbleMargin = 4;

/** Where the bubble stands: above the selection unless there is no room, kept inside the wrapper. */
export function placeBubble(anchor: BubbleAnchor, width: number, height: number): { top: number; left: number } {
  const top = anchor.spaceAbove < height + bubbleGap + 2 ? anchor.bottom + bubbleGap : anchor.top - height - bubbleGap;
  const left = Math.min(
    Math.max(anchor.centerX - width / 2, bubbleMargin),
    Math.max(bubbleMargin, anchor.wrapperWidth - width - bubbleMargin),
  );
  return { top, left };
}

/** Keeps the typed link as written when it is an address or a document path; a bare host gets https. */
export function normalizeLinkInput(text: string): string {
  if (/^[a-z][a-z0-9+.-]*:/i.test(text) || /^[/.#]/.test(text)) return text;
  if (/\.(md|mdx|markdown)$/i.test(text.split(/[#?]/)[0])) return text;
  if (/^[a-z0-9-]+(\.[a-z0-9-]+)+([/:?#]|$)/i.test(text)) return `https://${text}`;
  return text;
}

const keepSelection = (e: ReactMouseEvent) => {
  if ((e.target as Element).tagName !== 'INPUT') e.preventDefault();
};

export interface FormatBubbleProps {
  anchor: BubbleAnchor;
  formats: BubbleFormats;
  highlightOnly: boolean;
  onToggle(tag: 'strong' | 'em' | 'code' | 'del' | 'mark'): void;
  onApplyLink(href: string): void;
  onRemoveLink(): void;
  onExitLinkMode(): void;
}

export function FormatBubble(props: FormatBubbleProps) {
  const { anchor, formats, highlightOnly } = props;
  const [linkMode, setLinkMode] = useState(false);
  const [input, setInput] = useState('');
  const [size, setSize] = useState({ width: 178, height: 34 });
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el) setSize({ width: el.offsetWidth || 178, height: el.offsetHeight || 34 });
  }, [linkMode, highlightOnly]);
  const { top, left } = placeBubble(anchor, size.width, size.height);
  const apply = () => {
    const href = normalizeLinkInput(input.trim());
    if (href) props.onApplyLink(href);
    else if (formats.link) props.onRemoveLink();
    setLinkMode(false);
  };
  const button = (title: string, icon: IconNode, active: boolean, run: () => void) => (
    <button key={title} type="button" title={title} className={active ? 'active' : undefined} onClick={run}>
      <Icon node={icon} />
    </button>
  );
  let content;
  if (highlightOnly) {
    content = button(formats.mark ? 'Remove highlight' : 'Highlight', Highlighter, formats.mark, () =>
      props.onToggle('mark'),
    );
  } else if (linkMode) {
    content = (
      <>
        <input
          autoFocus
          spellCheck={false}
          placeholder="https://…"
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              apply();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              setLinkMode(false);
              props.onExitLinkMode();
            }
          }}
        />
        {button(formats.link && input.trim() === '' ? 'Remove link' : 'Apply', Check, false, apply)}
      </>
    );
  } else {
    content = (
      <>
        {button('Bold (Ctrl+B)', Bold, formats.strong, () => props.onToggle('strong'))}
        {button('Italic (Ctrl+I)', Italic, formats.em, () => props.onToggle('em'))}
        {button('Inline code', Code, formats.code, () => props.onToggle('code'))}
        {button('Strikethrough', Strikethrough, formats.del, () => props.onToggle('del'))}
        {button('Highlight', Highlighter, formats.mark, () => props.onToggle('mark'))}
        {button('Link', Link, formats.link !== null, () => {
          setInput(formats.link ?? '');
          setLinkMode(true);
        })}
      </>
    );
  }
  return (
    <div ref={ref} className="qn-bubble" data-kova-ui style={{ top, left }} onMouseDown={keepSelection}>
      {content}
    </div>
  );
}

export const blockTypeChoices = [
  { level: 0, label: 'Paragraph', badge: '¶' },
  { level: 1, label: 'Heading 1', badge: 'H1' },
  { level: 2, label: 'Heading 2', badge: 'H2' },
  { level: 3, label: 'Heading 3', badge: 'H3' },
  { level: 4, label: 'Heading 4', badge: 'H4' },
  { level: 5, label: 'Heading 5', badge: 'H5' },
  { level: 6, label: 'Heading 6', badge: 'H6' },
];

export interface BlockHandleProps {
  top: number;
  left: number;
  current: number;
  menuOpen: boolean;
  onToggleMenu(): void;
  onConvert(level: number): void;
}

export function BlockHandle({ top, left, current, menuOpen, onToggleMenu, onConvert }: BlockHandleProps) {
  return (
    <div className="qn-block-handle-root" data-kova-ui style={{ top, left }} onMouseDown={(e) => e.preventDefault()}>
      <button
        type="button"
        className={`qn-block-handle${menuOpen ? ' open' : ''}`}
        title="Block type"
        onClick={onToggleMenu}
      >
        <Icon node={GripVertical} />
      </button>
      {menuOpen ? (
        <div className="qn-block-menu">
          {blockTypeChoices.map((choice) => (
            <button
              key={choice.level}
              type="button"
              className={choice.level === current ? 'active' : undefined}
              onClick={() => onConvert(choice.level)}
            >
              <span className="qn-block-menu-badge">{choice.badge}</span>
              {choice.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export interface MenuItemView {
  label: string;
  detail?: string;
  insert: string;
}

export interface WikiLinkMenuProps {
  items: MenuItemView[];
  active: number;
  top: number;
  left: number;
  onSelect(index: number): void;
  onHover(index: number): void;
}

export function WikiLinkMenu({ items, active, top, left, onSelect, onHover }: WikiLinkMenuProps) {
  return (
    <div className="qn-wikimenu" data-kova-ui style={{ top, left }} onMouseDown={(e) => e.preventDefault()}>
      {items.map((item, i) => (
        <div
          key={`${item.label}-${i}`}
          className={`qn-wikimenu-item${i === active ? ' active' : ''}`}
          onMouseEnter={() => onHover(i)}
          onClick={() => onSelect(i)}
        >
          <span className="qn-wikimenu-label">{item.label}</span>
          {item.detail ? <span className="qn-wikimenu-detail">{item.detail}</span> : null}
        </div>
      ))}
    </div>
  );
}

export function EditorNotice() {
  return (
    <div className="qn-editor-notice" data-kova-ui role="status">
      This block can't be written back to Markdown exactly as shown, so it was not saved. Your typing is kept here:
      change it, or undo.
    </div>
  );
}
