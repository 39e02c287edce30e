// The application-wide slots of the canvas: the active canvas tab's view and
// the open-file callback that file cards and file nodes of every canvas call.
// Kept apart from the view so the main script needs nothing else of it.

/** What the rest of the application may do with the active canvas tab's view. */
export interface ActiveCanvasView {
  addImage(url: string): void;
}

let activeView: ActiveCanvasView | null = null;
export const setActiveCanvasView = (view: ActiveCanvasView | null | undefined): void => {
  activeView = view ?? null;
};
export const activeCanvasView = (): ActiveCanvasView | null => activeView;

let openFileHandler: ((link: string) => void) | null = null;
export const setCanvasOpenFileHandler = (handler: (link: string) => void): void => {
  openFileHandler = handler;
};
export const canvasOpenFileHandler = (): ((link: string) => void) | null => openFileHandler;
