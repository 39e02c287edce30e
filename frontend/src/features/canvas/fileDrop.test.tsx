import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import { offerFileDrop, registerFileDropHandler } from '../../core/host/fileDrops';
import { installFakeShell } from '../../test/fakeShell';
import { placeDroppedImages } from './index';
import { setActiveCanvasView } from './view/slots';

const registration = registerFileDropHandler(placeDroppedImages);
afterEach(() => setActiveCanvasView(null));

describe('files dropped on the window', () => {
  it.each([
    ['images go into the active canvas, other files are left', true, ['/p/a.png', '/p/notes.txt', '/p/b.JPG'], 2],
    ['nothing is taken without an active canvas', false, ['/p/a.png'], 0],
    ['nothing is taken when the first file is no image', true, ['/p/notes.txt', '/p/a.png'], 0],
  ])('%s', async (_case, canvasActive, paths, placed) => {
    const shell = installFakeShell(({ cmd }) => (cmd === 'read_file_b64' ? btoa('PIX') : null));
    const addImage = vi.fn();
    if (canvasActive) setActiveCanvasView({ addImage });
    expect(offerFileDrop(paths)).toBe(placed > 0);
    await vi.waitFor(() => expect(addImage).toHaveBeenCalledTimes(placed));
    if (placed) expect(addImage.mock.calls).toEqual([['data:image/png;base64,UElY'], ['data:image/jpeg;base64,UElY']]);
    expect(shell.calls.filter((c) => c.cmd === 'read_file_b64')).toHaveLength(placed);
  });
});

afterAll(() => registration.dispose());
