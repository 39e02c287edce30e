import { describe, expect, test } from 'vitest';
import { detectProtection } from '../../core/seams';
import { decryptDocumentText, encryptDocumentText, hashEditPassword, verifyEditPassword } from './protectionCrypto';
import {
  addWriteProtection,
  buildReadProtectedText,
  readProtectedLayout,
  removeProtectionLines,
} from './protectedText';

describe('encryption', () => {
  test('two encryptions differ and both decrypt to the text', async () => {
    const text = '---\ntheme: ink\n---\n# Notes ✓ 龍\n';
    const a = await encryptDocumentText(text, 'pw');
    const b = await encryptDocumentText(text, 'pw');
    expect(a).not.toBe(b);
    expect(a).toMatch(/^v1\.[A-Za-z0-9+/]{22}==\.[A-Za-z0-9+/]{16}\.[A-Za-z0-9+/=]+$/);
    expect(await decryptDocumentText(a, 'pw')).toBe(text);
    expect(await decryptDocumentText(` ${b}\n`, 'pw')).toBe(text);
  });

  test('a byte-order mark does not survive the round trip', async () => {
    expect(await decryptDocumentText(await encryptDocumentText('\uFEFFhi', 'pw'), 'pw')).toBe('hi');
  });

  test.each([
    ['v2.a.b.c', 'unrecognized encrypted payload'],
    ['v1.a..c', 'unrecognized encrypted payload'],
    ['v1.a.b', 'unrecognized encrypted payload'],
    ['', 'unrecognized encrypted payload'],
  ])('payload %j fails with %s', async (payload, message) => {
    await expect(decryptDocumentText(payload, 'pw')).rejects.toThrow(message);
  });

  test('a wrong password and an altered ciphertext both read "wrong password"', async () => {
    const payload = await encryptDocumentText('secret', 'right');
    await expect(decryptDocumentText(payload, 'wrong')).rejects.toThrow('wrong password');
    const parts = payload.split('.');
    const flipped = parts[3][0] === 'A' ? 'B' : 'A';
    const altered = [...parts.slice(0, 3), flipped + parts[3].slice(1)].join('.');
    await expect(decryptDocumentText(altered, 'right')).rejects.toThrow('wrong password');
  });

  test('edit-password hashes verify only the right password and the v1 form', async () => {
    const hash = await hashEditPassword('edit me');
    expect(hash).toMatch(/^v1\.[A-Za-z0-9+/]{22}==\.[A-Za-z0-9+/]{43}=$/);
    expect(await verifyEditPassword('edit me', hash)).toBe(true);
    expect(await verifyEditPassword('edit you', hash)).toBe(false);
    expect(await verifyEditPassword('edit me', hash.replace('v1.', 'v2.'))).toBe(false);
    expect(await verifyEditPassword('edit me', 'v1..x')).toBe(false);
  });
});

describe('read-protected layout', () => {
  test('is exactly the eleven lines, each ended by a line feed', async () => {
    const built = await buildReadProtectedText('# Plain\n', 'pw');
    const lines = built.split('\n');
    expect(lines.pop()).toBe('');
    expect(lines).toHaveLength(11);
    expect(lines.slice(0, 9)).toEqual([
      '---',
      'kova-protect: read',
      '---',
      '',
      '> [!NOTE] Protected document',
      '> This document is encrypted by Kova MD. Open it in Kova MD and enter the',
      '> password to read it.',
      '',
      '```kova-encrypted',
    ]);
    expect(lines[10]).toBe('```');
    expect(detectProtection(built)).toEqual({ mode: 'read', payload: lines[9] });
    expect(await decryptDocumentText(lines[9], 'pw')).toBe('# Plain\n');
  });

  test('carries the document id of the text in its front matter', async () => {
    const built = await buildReadProtectedText('---\nkova_id: 01HZXK8V2M3N4P5Q6R7S8T9V0W\n---\nx', 'pw');
    expect(built.split('\n').slice(0, 4)).toEqual([
      '---',
      'kova-protect: read',
      'kova_id: 01HZXK8V2M3N4P5Q6R7S8T9V0W',
      '---',
    ]);
    expect(detectProtection(built)?.mode).toBe('read');
  });
});

describe('detectProtection', () => {
  const read = readProtectedLayout('v1.AAAA.BBBB.CCCC');
  test.each([
    ['the read layout', read, { mode: 'read', payload: 'v1.AAAA.BBBB.CCCC' }],
    ['the read layout with CRLF', read.replaceAll('\n', '\r\n'), { mode: 'read', payload: 'v1.AAAA.BBBB.CCCC' }],
    ['read without a payload fence', '---\nkova-protect: read\n---\nhello\n', null],
    [
      'a write lock',
      '---\ntitle: a\nkova-protect: write\nkova-protect-hash: v1.s.h\n---\nbody',
      { mode: 'write', hash: 'v1.s.h' },
    ],
    [
      'a write lock with CRLF',
      '---\r\nkova-protect: write\r\nkova-protect-hash: v1.s.h\r\n---\r\nbody',
      { mode: 'write', hash: 'v1.s.h' },
    ],
    ['a write line without a hash', '---\nkova-protect: write\n---\nbody', null],
    ['no front matter', 'kova-protect: read\n```kova-encrypted\nx\n```', null],
  ])('%s', (_name, text, expected) => {
    expect(detectProtection(text)).toEqual(expected);
  });
});

describe('write protection lines', () => {
  test('are added to an existing front matter, keeping its lines byte for byte', async () => {
    const text = '---\nprice: $5 & $$ \\1\ntheme: ink\nkova-protect: read\n---\nbody $1\n';
    const locked = await addWriteProtection(text, 'pw');
    const hash = (detectProtection(locked) as { hash: string }).hash;
    expect(locked).toBe(
      `---\nprice: $5 & $$ \\1\ntheme: ink\nkova-protect: write\nkova-protect-hash: ${hash}\n---\nbody $1\n`,
    );
    expect(await verifyEditPassword('pw', hash)).toBe(true);
    expect(removeProtectionLines(locked)).toBe('---\nprice: $5 & $$ \\1\ntheme: ink\n---\nbody $1\n');
  });

  test('make a new front matter without one, removed again with its empty line', async () => {
    const locked = await addWriteProtection('# Title\n', 'pw');
    expect(locked).toMatch(/^---\nkova-protect: write\nkova-protect-hash: v1\.[^\n]+\n---\n\n# Title\n$/);
    expect(removeProtectionLines(locked)).toBe('# Title\n');
  });

  test('keep the front matter and the line breaks of a file whose lines end in CRLF', async () => {
    const text = '---\r\ntheme: ink\r\n---\r\nbody\r\n';
    const locked = await addWriteProtection(text, 'pw');
    const hash = (detectProtection(locked) as { hash: string }).hash;
    expect(locked).toBe(`---\r\ntheme: ink\r\nkova-protect: write\r\nkova-protect-hash: ${hash}\r\n---\r\nbody\r\n`);
    expect(removeProtectionLines(locked)).toBe(text);
  });

  test('removal leaves a text without front matter alone', () => {
    expect(removeProtectionLines('kova-protect: write\n')).toBe('kova-protect: write\n');
  });
});
