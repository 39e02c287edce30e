// Where the desktop runs no notification service, a notification's text shows inside the
// window instead. The frame registers the view that shows it; main thread only.

import type { Disposable } from '../registries/registries';

export interface WindowNotification {
  title: string;
  body: string;
}

type NotificationView = (notification: WindowNotification) => void;

let view: NotificationView | null = null;

/** The one view that shows notifications in the window; a later registration replaces it. */
export function registerWindowNotificationView(show: NotificationView): Disposable {
  view = show;
  return {
    dispose() {
      if (view === show) view = null;
    },
  };
}

/** Shows the notification in the window; false when no view is there to show it. */
export function showInWindow(notification: WindowNotification): boolean {
  if (!view) return false;
  view(notification);
  return true;
}
