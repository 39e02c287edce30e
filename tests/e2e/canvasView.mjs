// Waits shared by the canvas end-to-end tests.

/**
 * Resolves once the canvas view under `root` has made its first fit and holds still: its scene
 * transform has left the untouched start and is the same two frames and 100 ms later. A fixed
 * pause was too short on a loaded machine, and a pointer pressed before the fit missed its node.
 */
export async function waitForCanvasFit(app, root = '.kova-canvas-tab .qn-canvas-editable', { timeoutMs = 10_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const state = await app.run(async (selector) => {
      const scene = document.querySelector(`${selector} .qn-canvas-scene`);
      const before = scene?.getAttribute('transform') ?? null;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      await new Promise((resolve) => setTimeout(resolve, 100));
      const after = scene?.isConnected ? scene.getAttribute('transform') : null;
      return { before, after };
    }, root);
    const { before, after } = state;
    if (before && before === after && after !== 'translate(0,0) scale(1)') return after;
    if (Date.now() >= deadline) throw new Error(`timed out waiting for the canvas fit; last transform ${after}`);
  }
}
