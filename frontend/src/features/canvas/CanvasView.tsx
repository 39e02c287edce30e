// The canvas tab's view.

export function CanvasView(_props: { tabId: string; active: boolean }) {
  return <div className="kova-placeholder">The canvas editor is not available in this build.</div>;
}
