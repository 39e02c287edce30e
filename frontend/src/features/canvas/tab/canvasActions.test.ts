import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../../test/fakeShell';
import type { CanvasViewHandle } from '../view/mountCanvasView';
import { IMAGE_EXTENSIONS, exportPng, exportSvg, insertImageFromFile } from './canvasActions';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const viewWith = () => ({ addImage: vi.fn() }) as unknown as CanvasViewHandle & { addImage: ReturnType<typeof vi.fn> };

describe('inserting an image from a file', () => {
  it('asks for one image file and adds it to the canvas as a data URL', async () => {
    const shell = installFakeShell((call) => {
      if (call.cmd === 'plugin:dialog|open') return '/pics/dot.png';
      if (call.cmd === 'plugin:fs|read_file') return 'iVBORw==';
      return null;
    });
    const view = viewWith();
    await insertImageFromFile(() => view);
    expect(shell.calls[0].args).toEqual({
      options: { multiple: false, filters: [{ name: 'Image', extensions: IMAGE_EXTENSIONS }] },
    });
    expect(view.addImage).toHaveBeenCalledWith('data:image/png;base64,iVBORw==');
  });

  it('does nothing when the dialog is cancelled, and logs a failure', async () => {
    installFakeShell(() => null);
    const view = viewWith();
    await insertImageFromFile(() => view);
    expect(view.addImage).not.toHaveBeenCalled();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell(() => {
      throw new Error('no dialog');
    });
    await insertImageFromFile(() => view);
    expect(error).toHaveBeenCalledWith('Insert image failed', expect.any(Error));
  });
});

describe('exports in the window shell', () => {
  it('asks for the file with a save dialog named from the tab and writes the SVG there', async () => {
    const shell = installFakeShell((call) => (call.cmd === 'plugin:dialog|save' ? '/out/plan.svg' : null));
    const view = { exportSVG: () => '<svg/>' } as unknown as CanvasViewHandle;
    await exportSvg(view, ' Plan ');
    expect(shell.calls[0].args).toEqual({
      options: { defaultPath: 'Plan.svg', filters: [{ name: 'SVG', extensions: ['svg'] }] },
    });
    expect(shell.calls[1]).toEqual({ cmd: 'write_file_b64', args: { path: '/out/plan.svg', b64: btoa('<svg/>') } });
  });

  it('warns when the PNG cannot be made, and writes nothing when the dialog is cancelled', async () => {
    const shell = installFakeShell(() => null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await exportPng({ exportPNG: async () => null } as unknown as CanvasViewHandle, '');
    expect(warn).toHaveBeenCalledWith(
      '[canvas] PNG export unavailable (cross-origin image nodes taint the canvas) — use SVG',
    );
    await exportPng({ exportPNG: async () => new Blob(['png']) } as unknown as CanvasViewHandle, '');
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save']);
    expect((shell.calls[0].args as { options: { defaultPath: string } }).options.defaultPath).toBe('canvas.png');
  });
});
