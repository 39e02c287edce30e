// Password cryptography of protected documents: PBKDF2-SHA-256 key derivation,
// AES-256-GCM for read protection and a salted hash for edit passwords, all in
// the "v1." text forms stored in the files. Uses the page's WebCrypto only.

import { base64ToBytes, bytesToBase64 } from '../../core/channel/base64';

export const PBKDF2_ITERATIONS = 310_000;
const SALT_BYTES = 16;
const IV_BYTES = 12;
const DERIVED_BITS = 256;
const FORMAT = 'v1';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function randomBytes(count: number): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(count));
}

async function deriveBits(password: string, salt: Uint8Array<ArrayBuffer>): Promise<ArrayBuffer> {
  const material = await crypto.subtle.importKey('raw', encoder.encode(password), 'PBKDF2', false, ['deriveBits']);
  return crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: PBKDF2_ITERATIONS },
    material,
    DERIVED_BITS,
  );
}

async function aesKey(password: string, salt: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  const bits = await deriveBits(password, salt);
  return crypto.subtle.importKey('raw', bits, 'AES-GCM', false, ['encrypt', 'decrypt']);
}

function decode(part: string): Uint8Array<ArrayBuffer> {
  return base64ToBytes(part) as Uint8Array<ArrayBuffer>;
}

/** The whole text encrypted under the password: "v1.<salt>.<iv>.<ciphertext+tag>". */
export async function encryptDocumentText(text: string, password: string): Promise<string> {
  const salt = randomBytes(SALT_BYTES);
  const iv = randomBytes(IV_BYTES);
  const key = await aesKey(password, salt);
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, encoder.encode(text));
  return [FORMAT, bytesToBase64(salt), bytesToBase64(iv), bytesToBase64(new Uint8Array(sealed))].join('.');
}

export async function decryptDocumentText(payload: string, password: string): Promise<string> {
  const parts = payload.trim().split('.');
  if (parts[0] !== FORMAT || parts.length < 4 || !parts[1] || !parts[2] || !parts[3]) {
    throw new Error('unrecognized encrypted payload');
  }
  const key = await aesKey(password, decode(parts[1]));
  let plain: ArrayBuffer;
  try {
    plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: decode(parts[2]) }, key, decode(parts[3]));
  } catch {
    // A wrong password and a damaged ciphertext fail the same tag check.
    throw new Error('wrong password');
  }
  return decoder.decode(plain);
}

/** "v1.<salt>.<derived bits>", for checking an edit password later. */
export async function hashEditPassword(password: string): Promise<string> {
  const salt = randomBytes(SALT_BYTES);
  const bits = await deriveBits(password, salt);
  return [FORMAT, bytesToBase64(salt), bytesToBase64(new Uint8Array(bits))].join('.');
}

export async function verifyEditPassword(password: string, hash: string): Promise<boolean> {
  const parts = hash.trim().split('.');
  if (parts[0] !== FORMAT || parts.length < 3 || !parts[1] || !parts[2]) return false;
  const bits = await deriveBits(password, decode(parts[1]));
  return bytesToBase64(new Uint8Array(bits)) === parts[2];
}
