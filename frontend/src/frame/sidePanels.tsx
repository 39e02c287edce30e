// The core side-bar panels: outline, file tree and bookmarks.

import { useAppStore } from '../core/store/appStore';

export function OutlinePanel() {
  const headings = useAppStore((s) => s.headings);
  if (headings.length === 0) return <div className="kova-section-empty">No headings</div>;
  return (
    <ul className="kova-outline">
      {headings.map((h) => (
        <li key={h.id} style={{ paddingLeft: (h.level - 1) * 12 }}>
          <a href={`#${h.id}`}>{h.text}</a>
        </li>
      ))}
    </ul>
  );
}

export function FileTreePanel() {
  return <div className="kova-section-empty">The file tree is not available in this build.</div>;
}

export function BookmarksPanel() {
  const bookmarks = useAppStore((s) => s.bookmarks);
  if (bookmarks.length === 0) return <div className="kova-section-empty">No bookmarks</div>;
  return (
    <ul className="kova-bookmarks">
      {bookmarks.map((b) => (
        <li key={`${b.docPath}#${b.anchorId}`}>{b.anchorLabel || b.docName}</li>
      ))}
    </ul>
  );
}
