// What the key benches type into, written into a scratch folder: a 100 KB note of real READMEs and
// a bare textarea holding the lines around the note's middle; and the desktop setting that keeps
// the web view's caret from blinking, so that a blink is never taken for a response.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { realDocuments } from '../render/loadPipeline.mjs';

export const escapeHtml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');

export function writeGtkSettings(configHome) {
  mkdirSync(join(configHome, 'gtk-3.0'), { recursive: true });
  writeFileSync(join(configHome, 'gtk-3.0/settings.ini'), '[Settings]\ngtk-cursor-blink=false\n');
}

/** A new scratch folder named from `prefix` holding the note and the textarea page. */
export function writeTypingPages(prefix) {
  const scratch = mkdtempSync(join(tmpdir(), prefix));
  const text = realDocuments(100 * 1024).text;
  const lines = text.split('\n');
  const middle = Math.floor(lines.length / 2);
  const notePath = join(scratch, 'note.md');
  writeFileSync(notePath, text);
  const textareaPage = join(scratch, 'textarea.html');
  writeFileSync(
    textareaPage,
    `<!doctype html><meta charset="utf-8"><body style="margin:0">
<textarea id="t" style="box-sizing:border-box;width:100vw;height:100vh;font:15px/1.6 monospace">${escapeHtml(
      lines.slice(middle - 40, middle + 40).join('\n'),
    )}</textarea>
<script>const t = document.getElementById('t'); t.focus(); t.setSelectionRange(t.value.length / 2, t.value.length / 2);</script>`,
  );
  return { scratch, text, notePath, textareaPage };
}
