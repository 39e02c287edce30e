// Whether anyone can be watching the window: it is shown and has the keyboard focus. What only
// moves for the eye (a blink, a scene, a spinner) holds while it is not, so that a window left
// in the background costs no CPU. Main thread only.

/** The window is shown and focused. */
export function windowAttended(doc: Document = document): boolean {
  return doc.visibilityState === 'visible' && doc.hasFocus();
}

/**
 * Calls `changed` whenever the window may have been shown, hidden, focused or left; the caller
 * reads `windowAttended` again. Returns the unsubscribe function.
 */
export function onWindowAttention(changed: () => void, doc: Document = document): () => void {
  const win = doc.defaultView;
  doc.addEventListener('visibilitychange', changed);
  win?.addEventListener('focus', changed);
  win?.addEventListener('blur', changed);
  return () => {
    doc.removeEventListener('visibilitychange', changed);
    win?.removeEventListener('focus', changed);
    win?.removeEventListener('blur', changed);
  };
}

/** The input events that tell a user is at the window. */
export const USER_INPUT_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'] as const;

/**
 * Keeps `data-kova-unattended` on the root element while the window is hidden or left, so that
 * the style sheet can pause every CSS animation (spinners, pulses, flowing edges) meanwhile.
 * Returns the unsubscribe function.
 */
export function markWindowAttention(doc: Document = document): () => void {
  const mark = () => {
    if (windowAttended(doc)) delete doc.documentElement.dataset.kovaUnattended;
    else doc.documentElement.dataset.kovaUnattended = '';
  };
  mark();
  return onWindowAttention(mark, doc);
}
