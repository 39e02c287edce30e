// A bare page with the source editor's CodeMirror set-up (its extensions, from
// frontend/src/features/editor/sourceSetup.ts) and nothing of the program around it: the floor of
// what a key in the source editor costs. The caret starts in the middle of the text.
import fs from 'node:fs';
import path from 'node:path';

import { frontend, frontendImport } from '../render/loadPipeline.mjs';

const ENTRY = `
import { Compartment, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { sourceEditorExtensions } from ${JSON.stringify(path.join(frontend, 'src/features/editor/sourceSetup.ts'))};

const text = JSON.parse(document.getElementById('text').textContent);
const middle = text.indexOf('\\n', Math.floor(text.length / 2)) + 1;
const view = new EditorView({
  parent: document.getElementById('editor'),
  state: EditorState.create({
    doc: text,
    selection: { anchor: middle },
    extensions: sourceEditorExtensions({
      fontSize: 16,
      theme: 'light',
      completion: () => null,
      sizeSlot: new Compartment(),
      schemeSlot: new Compartment(),
    }),
  }),
});
view.dispatch({ effects: EditorView.scrollIntoView(middle, { y: 'center' }) });
view.focus();
`;

/** Writes the page and its script into `dir`; returns the page's path. */
export async function writeBareSourceEditor(dir, text) {
  const { build } = await frontendImport('vite');
  // Inside the front end, so the bundle finds its packages in node_modules.
  const work = fs.mkdtempSync(path.join(frontend, 'node_modules', '.kova-bare-editor-'));
  try {
    fs.writeFileSync(path.join(work, 'entry.js'), ENTRY);
    await build({
      root: frontend,
      configFile: false,
      logLevel: 'error',
      build: {
        outDir: dir,
        emptyOutDir: false,
        lib: { entry: path.join(work, 'entry.js'), formats: ['iife'], name: 'bareEditor', fileName: () => 'editor.js' },
      },
    });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  const page = path.join(dir, 'editor.html');
  fs.writeFileSync(
    page,
    `<!doctype html><meta charset="utf-8">
<style>
  html, body { margin: 0; height: 100%; }
  body { --text-color: #1f2328; --link-color: #0969da; background: #fff; }
  #editor { height: 100vh; }
</style>
<body><div id="editor"></div>
<script type="application/json" id="text">${JSON.stringify(text).replace(/</g, '\\u003c')}</script>
<script src="editor.js"></script>`,
  );
  return page;
}
