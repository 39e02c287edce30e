// The text forms of protected documents: the eleven-line read-protected file
// (the payload fence under a note any Markdown reader shows), and the edit-lock
// lines of a write-protected document's front matter.

import { changedWithLineBreaks } from '../../core/documents/lineBreaks';
import { encryptDocumentText, hashEditPassword } from './protectionCrypto';
import { readDocId } from '../docIds';

const NOTICE = [
  '> [!NOTE] Protected document',
  '> This document is encrypted by Kova MD. Open it in Kova MD and enter the',
  '> password to read it.',
];

const PROTECTION_LINE = /^kova-protect(?:-hash)?:/;

/** The read-protected file for a payload; a document id is carried in its front matter. */
export function readProtectedLayout(payload: string, docId: string | null = null): string {
  const lines = ['---', 'kova-protect: read', ...(docId ? [`kova_id: ${docId}`] : []), '---', '', ...NOTICE, ''];
  return [...lines, '```kova-encrypted', payload, '```'].join('\n') + '\n';
}

export async function buildReadProtectedText(text: string, password: string): Promise<string> {
  return readProtectedLayout(await encryptDocumentText(text, password), readDocId(text));
}

interface LeadingFrontMatter {
  /** Lines between the fences, each with its own line feed. */
  content: string;
  rest: string;
}

/** A first line `---`, then everything up to the next `---` and line feed. */
function leadingFrontMatter(text: string): LeadingFrontMatter | null {
  if (!text.startsWith('---\n')) return null;
  const after = text.slice(4);
  const close = after.startsWith('---\n') ? 0 : after.indexOf('\n---\n');
  if (close < 0) return null;
  const contentEnd = close === 0 ? 0 : close + 1;
  return { content: after.slice(0, contentEnd), rest: after.slice(contentEnd + 4) };
}

function withoutProtectionLines(content: string): string {
  return content
    .split(/(?<=\n)/)
    .filter((line) => !PROTECTION_LINE.test(line))
    .join('');
}

export async function addWriteProtection(text: string, password: string): Promise<string> {
  const hash = await hashEditPassword(password);
  const lock = `kova-protect: write\nkova-protect-hash: ${hash}\n`;
  return changedWithLineBreaks(text, (lf) => {
    const front = leadingFrontMatter(lf);
    if (!front) return `---\n${lock}---\n\n${lf}`;
    return `---\n${withoutProtectionLines(front.content)}${lock}---\n${front.rest}`;
  });
}

export function removeProtectionLines(text: string): string {
  return changedWithLineBreaks(text, (lf) => {
    const front = leadingFrontMatter(lf);
    if (!front) return lf;
    const content = withoutProtectionLines(front.content);
    if (content.trim()) return `---\n${content}---\n${front.rest}`;
    return front.rest.startsWith('\n') ? front.rest.slice(1) : front.rest;
  });
}
