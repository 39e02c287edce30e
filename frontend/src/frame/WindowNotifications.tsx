// The notifications the desktop could not show, as short messages at the window's bottom
// right, above the status bar; each goes by itself after a while or on its close button.

import { useEffect, useState } from 'react';
import { registerWindowNotificationView, type WindowNotification } from '../core/host/windowNotifications';

interface Shown extends WindowNotification {
  id: number;
}

// Long enough to read: a base time and a little more per character, within bounds.
export const shownForMs = (note: WindowNotification) =>
  Math.min(12_000, 4000 + 40 * (note.title.length + note.body.length));
const MOST_SHOWN = 4;

let nextId = 1;

export function WindowNotifications() {
  const [shown, setShown] = useState<Shown[]>([]);
  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const registration = registerWindowNotificationView((note) => {
      const id = nextId++;
      setShown((list) => [...list, { ...note, id }].slice(-MOST_SHOWN));
      const timer = setTimeout(() => {
        timers.delete(timer);
        setShown((list) => list.filter((n) => n.id !== id));
      }, shownForMs(note));
      timers.add(timer);
    });
    return () => {
      registration.dispose();
      timers.forEach(clearTimeout);
    };
  }, []);
  if (shown.length === 0) return null;
  return (
    <div className="kova-window-notes" role="status" aria-live="polite">
      {shown.map((note) => (
        <div key={note.id} className="kova-window-note">
          <div className="kova-window-note-text">
            {note.title ? <div className="kova-window-note-title">{note.title}</div> : null}
            <div className="kova-window-note-body">{note.body}</div>
          </div>
          <button
            type="button"
            className="kova-window-note-close"
            aria-label="Dismiss"
            title="Dismiss"
            onClick={() => setShown((list) => list.filter((n) => n.id !== note.id))}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
