// Test support: the element a canvas view under test is mounted in.

/** An 800 x 600 element in the page (the test DOM lays nothing out, so the size is set by hand). */
export function canvasTestHost(): HTMLElement {
  const host = document.createElement('div');
  Object.defineProperty(host, 'clientWidth', { value: 800, configurable: true });
  Object.defineProperty(host, 'clientHeight', { value: 600, configurable: true });
  document.body.append(host);
  return host;
}
