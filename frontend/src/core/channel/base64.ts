// Bytes to and from Base64 text: binary replies and arguments cross the command
// channel as text, since a JSON list of numbers takes many times the bytes' size.

// String.fromCharCode takes one argument per byte; slicing keeps each call
// well below the engines' argument-count limits.
const BYTES_PER_SLICE = 32_768;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += BYTES_PER_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + BYTES_PER_SLICE));
  }
  return btoa(binary);
}

export function base64ToBytes(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
