import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { base64ToBytes, bytesToBase64 } from './base64';
import { readFsFileBytes } from './fsPlugin';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('readFsFileBytes', () => {
  it('asks the fs plugin and turns its Base64 reply into bytes', async () => {
    const shell = installFakeShell(() => 'AP+AYQ==');
    await expect(readFsFileBytes('/data/a.bin', { baseDir: 15 })).resolves.toEqual(
      new Uint8Array([0x00, 0xff, 0x80, 0x61]),
    );
    expect(shell.calls).toEqual([
      { cmd: 'plugin:fs|read_file', args: { path: '/data/a.bin', options: { baseDir: 15 } } },
    ]);
  });

  it('rejects with the shell text unchanged', async () => {
    installFakeShell(() => {
      throw new Error('not a regular file: /data/pipe');
    });
    await expect(readFsFileBytes('/data/pipe')).rejects.toThrow('not a regular file: /data/pipe');
  });
});

describe('base64', () => {
  it.each([
    ['nothing', new Uint8Array([])],
    ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i)],
    ['more than one slice', Uint8Array.from({ length: 40_000 }, (_, i) => (i * 7) & 0xff)],
  ])('round-trips %s', (_case, bytes) => {
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
  });
});
