import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseCanvas } from '../model/lineFormat';
import { imageNodeSize, rgbaToPngDataUrl } from './clipboard';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';

const invokePlugin = vi.hoisted(() => vi.fn());
vi.mock('../../../core/channel/ipc', () => ({ invokePlugin }));

// Images "load" at the size their test address names: data:image/png;w=1200;h=600,...
class FakeImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 0;
  naturalHeight = 0;
  set src(url: string) {
    const size = /w=(\d+);h=(\d+)/.exec(url);
    setTimeout(() => {
      if (url.includes('broken')) return this.onerror?.();
      this.naturalWidth = size ? Number(size[1]) : 0;
      this.naturalHeight = size ? Number(size[2]) : 0;
      this.onload?.();
    });
  }
}

let host: HTMLElement;
let view: CanvasViewHandle | null = null;
beforeEach(() => {
  vi.stubGlobal('Image', FakeImage);
  invokePlugin.mockReset();
  invokePlugin.mockRejectedValue(new Error('no shell'));
  host = document.createElement('div');
  document.body.append(host);
});
afterEach(() => {
  view?.destroy();
  view = null;
  host.remove();
  vi.unstubAllGlobals();
});

const svg = () => host.querySelector('.qn-canvas-svg') as SVGSVGElement;
const press = (key: string, extra: KeyboardEventInit = { ctrlKey: true }) =>
  svg().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }));
const selectNodes = (...ids: string[]) => {
  ids.forEach((id, i) => {
    const rect = host.querySelector(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-node-rect`)!;
    rect.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, shiftKey: i > 0 }));
  });
};
const settle = () => new Promise((resolve) => setTimeout(resolve, 50));
const ids = () => view!.model.nodes.map((n) => n.id);
const selectedIds = () =>
  [...host.querySelectorAll('.qn-canvas-node.qn-canvas-selected')].map((g) => g.getAttribute('data-node-id'));
const shellText = () =>
  invokePlugin.mock.calls.filter(([, command]) => command === 'write_text').map(([, , args]) => args.text);

const threeNodes = 'node n1 at 0,0 "One"\nnode n2 at 300,0 "Two"\nnode n3 at 600,0 "Three"\nedge n1 -> n2 "knows"';

describe('copy and paste inside a canvas', () => {
  it('copies the connecting edge and pastes each set at +24,+24 from the originals with the first free ids', async () => {
    view = mountCanvasView(host, parseCanvas(threeNodes), { editable: true });
    selectNodes('n1', 'n2', 'n3');
    press('c');
    expect(shellText()).toEqual(['One\n\nTwo\n\nThree']);
    press('v');
    await vi.waitFor(() => expect(ids()).toHaveLength(6));
    press('v');
    await vi.waitFor(() => expect(ids()).toEqual(['n1', 'n2', 'n3', 'n4', 'n5', 'n6', 'n7', 'n8', 'n9']));
    const byId = new Map(view.model.nodes.map((n) => [n.id, n]));
    for (const [copy, original] of [
      ['n4', 'n1'],
      ['n6', 'n3'],
      ['n7', 'n1'],
      ['n9', 'n3'],
    ]) {
      expect([byId.get(copy)!.x, byId.get(copy)!.y]).toEqual([
        byId.get(original)!.x! + 24,
        byId.get(original)!.y! + 24,
      ]);
    }
    const edges = view.model.edges.map((e) => [e.from, e.to, e.label]);
    expect(edges).toEqual([
      ['n1', 'n2', 'knows'],
      ['n4', 'n5', 'knows'],
      ['n7', 'n8', 'knows'],
    ]);
    expect(view.model.edges.every((e, i) => i === 0 || e._key !== view!.model.edges[0]._key)).toBe(true);
    expect(selectedIds()).toEqual(['n7', 'n8', 'n9']);
    expect(host.querySelectorAll('.qn-canvas-edge[data-from="n7"][data-to="n8"]').length).toBeGreaterThan(0);
  });

  it('pastes copies, not the copied records: editing a copy leaves the clipboard and the original alone', async () => {
    view = mountCanvasView(host, parseCanvas('node n1 at 10,20 "One"'), { editable: true });
    selectNodes('n1');
    press('c');
    press('v');
    await vi.waitFor(() => expect(ids()).toHaveLength(2));
    view.model.nodes[1].text = 'changed';
    press('v');
    await vi.waitFor(() => expect(ids()).toHaveLength(3));
    expect(view.model.nodes.map((n) => [n.id, n.text, n.x, n.y])).toEqual([
      ['n1', 'One', 10, 20],
      ['n2', 'changed', 34, 44],
      ['n3', 'One', 34, 44],
    ]);
  });

  it('writes "[canvas selection]" for nodes without text and does nothing with no selection', () => {
    view = mountCanvasView(host, parseCanvas('node n1 at 0,0 ""\nnode n2 at 300,0 ""'), { editable: true });
    press('c');
    expect(shellText()).toEqual([]);
    selectNodes('n1', 'n2');
    press('c');
    expect(shellText()).toEqual(['[canvas selection]']);
  });

  it('falls back to the web clipboard when the shell refuses the text', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    view = mountCanvasView(host, parseCanvas('node n1 at 0,0 "Only"'), { editable: true });
    selectNodes('n1');
    press('c');
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledWith('Only'));
  });

  it('duplicates with Ctrl+D: copies at +24,+24 become the selection', async () => {
    view = mountCanvasView(host, parseCanvas(threeNodes), { editable: true });
    selectNodes('n1', 'n2');
    const appKeys = vi.fn();
    window.addEventListener('keydown', appKeys);
    press('d');
    window.removeEventListener('keydown', appKeys);
    expect(appKeys).not.toHaveBeenCalled();
    expect(ids()).toEqual(['n1', 'n2', 'n3', 'n4', 'n5']);
    expect(view.model.nodes.slice(3).map((n) => [n.x, n.y])).toEqual([
      [24, 24],
      [324, 24],
    ]);
    expect(view.model.edges.map((e) => `${e.from}>${e.to}`)).toEqual(['n1>n2', 'n4>n5']);
    expect(selectedIds()).toEqual(['n4', 'n5']);
    expect(shellText()).toEqual(['One\n\nTwo']);
  });

  it('reports one change per paste to the host', async () => {
    vi.useFakeTimers();
    try {
      const onChange = vi.fn();
      view = mountCanvasView(host, parseCanvas(threeNodes), { editable: true, onChange });
      selectNodes('n1');
      press('d');
      vi.advanceTimersByTime(400);
      expect(onChange).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('pastes nothing when the clipboard holds only text and nothing was copied in the canvas', async () => {
    invokePlugin.mockImplementation(async (_plugin: string, command: string) => {
      if (command === 'read_image') throw new Error('the clipboard holds no image');
      return 'some text';
    });
    view = mountCanvasView(host, parseCanvas(threeNodes), { editable: true });
    press('v');
    await settle();
    expect(ids()).toEqual(['n1', 'n2', 'n3']);
  });
});

describe('images in a canvas', () => {
  it.each([
    [1200, 600, 360, 180],
    [100, 50, 100, 50],
    [400, 1400, 80, 280],
    [0, 0, 240, 160],
  ])('shows a %i x %i image at %i x %i', (w, h, width, height) => {
    expect(imageNodeSize(w, h)).toEqual({ width, height });
  });

  it('adds an image from the handle centred on the view centre, selected', async () => {
    view = mountCanvasView(host, parseCanvas(threeNodes), { editable: true });
    view.addImage('data:image/png;w=1200;h=600,AAAA');
    await vi.waitFor(() => expect(view!.model.nodes).toHaveLength(4));
    const image = view.model.nodes[3];
    // The test page has no layout: the view centre is the scene origin.
    expect(image).toMatchObject({ id: 'n4', type: 'image', x: -180, y: -90, width: 360, height: 180, color: null });
    expect(image.text).toBe('data:image/png;w=1200;h=600,AAAA');
    expect(selectedIds()).toEqual(['n4']);
    expect(host.querySelector('.qn-canvas-node[data-node-id="n4"] img')?.getAttribute('src')).toBe(image.text);
  });

  it('adds nothing for an image that fails to load or an address that is no image', async () => {
    view = mountCanvasView(host, parseCanvas(''), { editable: true });
    view.addImage('data:image/png;broken,AAAA');
    view.addImage('javascript:alert(1)');
    view.addImage('data:text/html;w=10;h=10,<p>');
    await settle();
    expect(view.model.nodes).toEqual([]);
  });

  it('pastes the shell clipboard image as a PNG at the view centre and ignores the canvas clipboard', async () => {
    const rgba = btoa(String.fromCharCode(...new Uint8Array(16).fill(255)));
    invokePlugin.mockImplementation(async (_plugin: string, command: string) => {
      if (command === 'read_image') return { width: 2, height: 2, rgba };
      return null;
    });
    const getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      createImageData: (w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: () => {},
    } as unknown as CanvasRenderingContext2D);
    const toDataURL = vi
      .spyOn(HTMLCanvasElement.prototype, 'toDataURL')
      .mockReturnValue('data:image/png;w=2;h=2,iVBOR');
    try {
      view = mountCanvasView(host, parseCanvas(threeNodes), { editable: true });
      selectNodes('n1');
      press('c');
      press('v');
      await vi.waitFor(() => expect(view!.model.nodes).toHaveLength(4));
      expect(view.model.nodes.slice(3).map((n) => [n.id, n.type, n.text, n.width, n.height, n.x, n.y])).toEqual([
        ['n4', 'image', 'data:image/png;w=2;h=2,iVBOR', 2, 2, -1, -1],
      ]);
    } finally {
      getContext.mockRestore();
      toDataURL.mockRestore();
    }
  });

  it('pastes the first image item of the web clipboard when the shell has none', async () => {
    const read = vi.fn().mockResolvedValue([
      { types: ['text/plain'], getType: async () => new Blob(['x']) },
      { types: ['text/html', 'image/gif'], getType: async () => new Blob(['GIF89a'], { type: 'image/gif' }) },
    ]);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { read } });
    view = mountCanvasView(host, parseCanvas(''), { editable: true });
    press('v');
    await vi.waitFor(() =>
      expect(view!.model.nodes.map((n) => [n.type, n.text.slice(0, 15)])).toEqual([['image', 'data:image/gif;']]),
    );
  });

  it('adds dropped image files 24 units apart diagonally and leaves other files to the web view', async () => {
    view = mountCanvasView(host, parseCanvas(''), { editable: true });
    const files = [
      new File(['a'], 'a.png', { type: 'image/png' }),
      new File(['notes'], 'notes.txt', { type: 'text/plain' }),
      new File(['b'], 'b.jpg', { type: 'image/jpeg' }),
    ];
    const drop = (list: File[]) => {
      const event = new Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: { files: list, items: [] } });
      Object.assign(event, { clientX: 500, clientY: 300 });
      host.dispatchEvent(event);
      return event;
    };
    expect(drop([files[1]]).defaultPrevented).toBe(false);
    expect(drop(files).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(view!.model.nodes).toHaveLength(2));
    const placed = view.model.nodes.map((n) => [n.type, n.x! + n.width! / 2, n.y! + n.height! / 2]);
    expect(placed.sort()).toEqual([
      ['image', 500, 300],
      ['image', 524, 324],
    ]);
  });

  it.each([
    [2, 2, 15],
    [0, 2, 16],
    [2, 0, 16],
  ])('turns %i x %i pixels of %i bytes into no PNG', (w, h, n) => {
    expect(rgbaToPngDataUrl(new Uint8Array(n), w, h)).toBeNull();
  });
});
