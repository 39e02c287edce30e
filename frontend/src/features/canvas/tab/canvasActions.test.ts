import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../../test/fakeShell';
import type { CanvasViewHandle } from '../view/mountCanvasView';
import { IMAGE_EXTENSIONS, insertImageFromFile } from './canvasActions';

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
