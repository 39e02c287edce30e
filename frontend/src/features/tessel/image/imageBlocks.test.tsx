import { describe, expect, it } from 'vitest';
import { hydrateImageBlocks, parseImageFence } from './imageBlocks';

function root(text: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = '<pre><code class="language-image"></code></pre>';
  div.querySelector('code')!.textContent = text;
  document.body.append(div);
  return div;
}

describe('image fences', () => {
  it('joins base64 lines and reads the type in any case', () => {
    const div = root('type: PNG\nalt: dot\nwidth: 240px\nheight: 0\ndata: AAA\nBBB\nCCC');
    hydrateImageBlocks(div);
    const img = div.querySelector('figure.qn-image-rendered img')!;
    expect(img.getAttribute('src')).toBe('data:image/png;base64,AAABBBCCC');
    expect(img.getAttribute('width')).toBe('240');
    expect(img.hasAttribute('height')).toBe(false);
    expect(img.getAttribute('data-qn-image-rendered')).toBe('1');
  });

  it.each([
    ['format = png\ndata: AA', 'image: missing required field `type`'],
    ['type: bmp\ndata: AA', 'image: unknown type `bmp`. Supported: png, jpg, jpeg, gif, webp, svg'],
    ['type: png', 'image: missing required field `data`'],
    ['type: png\ndata:   \n  ', 'image: `data` field is empty'],
  ])('%j fails with %s', (text, message) => {
    expect(parseImageFence(text)).toEqual({ ok: false, error: message });
    const div = root(text);
    hydrateImageBlocks(div);
    expect(div.querySelector('pre.qn-image-error')!.textContent).toBe(message);
  });

  it('takes every line after data into the data', () => {
    const parsed = parseImageFence('type: png\ndata: AA\nalt: x');
    expect(parsed).toEqual({ ok: true, spec: { type: 'png', alt: '', data: 'AAalt: x' } });
  });

  it('cleans inline SVG before showing it', () => {
    const div = root(
      'type: svg\nalt: A dot\ncaption: Small\ndata: <svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><circle r="4"/><script>alert(2)</script></svg>',
    );
    hydrateImageBlocks(div);
    const box = div.querySelector('.qn-image-svg')!;
    expect(box.getAttribute('aria-label')).toBe('A dot');
    expect(box.innerHTML).not.toContain('onload');
    expect(box.querySelector('script')).toBeNull();
    expect(box.querySelector('circle')).not.toBeNull();
    expect(div.querySelector('figcaption')!.textContent).toBe('Small');
  });
});
