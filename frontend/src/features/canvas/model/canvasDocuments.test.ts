import { describe, expect, it } from 'vitest';
import { parseCanvas } from './lineFormat';
import {
  canvasFenceBodies,
  extractCanvasFence,
  extractHeadingSection,
  isCanvasDocument,
  isCanvasEditorTab,
  newCanvasModel,
  replaceCanvasFence,
  serializeCanvasDocument,
} from './canvasDocuments';
import type { Tab } from '../../../core/store/appStore';

const FENCE = '```';

describe('canvas documents', () => {
  it('writes the document form and recognises it, also for an empty canvas', () => {
    const text = serializeCanvasDocument(newCanvasModel());
    expect(text).toBe(
      `---\nlayout: canvas\n---\n\n${FENCE}canvas\nnode n1 at 0,0 color #7E73F7 "Main idea"\n${FENCE}\n`,
    );
    expect(isCanvasDocument(text)).toBe(true);
    expect(serializeCanvasDocument(parseCanvas(''))).toBe(`---\nlayout: canvas\n---\n\n${FENCE}canvas\n\n${FENCE}\n`);
    expect(isCanvasDocument(serializeCanvasDocument(parseCanvas('')))).toBe(true);
  });

  it.each([
    ['---\nlayout: freeform\n---\n```canvas\n```', true],
    ['---\r\nlayout: \'canvas\'  \r\n---\r\n```canvas \r\nnode a "x"\r\n```', true],
    ['---\nlayout: canvas-board\n---\n```canvas\n```', false],
    ['```canvas\nnode a "x"\n```', false],
    ['---\nlayout: canvas\n---\ntext first\n```canvas\n```', false],
    ['---\nlayout: canvas\n---\n~~~canvas\nnode a "x"\n~~~', false],
    ['---\nlayout: canvas\n---\n```canvas\n```\nbetween\n```canvas\n```', true],
  ])('isCanvasDocument(%j) is %s', (text, expected) => {
    expect(isCanvasDocument(text)).toBe(expected);
  });

  it('finds the first canvas fence body', () => {
    expect(extractCanvasFence('intro\n````canvas\nnode a "x"\n````\n')).toBe('node a "x"');
    expect(extractCanvasFence('```canvas-notes\nbody\n~~~\n')).toBe('body');
    expect(extractCanvasFence('```canvas\n```\nlater\n```\n')).toBe('```\nlater');
    expect(extractCanvasFence('no fence here')).toBeNull();
  });

  it('replaces one fence body, keeping its info text and everything around it', () => {
    const text = `before\n${FENCE}canvas title\nold\n${FENCE}\nmiddle\n~~~canvas\nsecond\n~~~\nafter`;
    expect(replaceCanvasFence(text, 'new')).toBe(
      `before\n${FENCE}canvas title\nnew\n${FENCE}\nmiddle\n~~~canvas\nsecond\n~~~\nafter`,
    );
    expect(replaceCanvasFence(text, 'two', 1)).toBe(
      `before\n${FENCE}canvas title\nold\n${FENCE}\nmiddle\n~~~canvas\ntwo\n~~~\nafter`,
    );
    expect(canvasFenceBodies(text)).toEqual(['old', 'second']);
    expect(replaceCanvasFence('plain', 'x')).toBe('plain');
    // A file whose lines end in CRLF keeps them.
    expect(replaceCanvasFence(`a\r\n${FENCE}canvas\r\nold\r\n${FENCE}\r\nb\r\n`, 'node a\nnode b')).toBe(
      `a\r\n${FENCE}canvas\r\nnode a\r\nnode b\r\n${FENCE}\r\nb\r\n`,
    );
  });

  it('tells which tabs show the canvas editor', () => {
    const doc = (editMode: boolean, rawMarkdown: string) => ({ kind: 'doc', editMode, rawMarkdown }) as Tab;
    const canvasText = serializeCanvasDocument(newCanvasModel());
    expect(isCanvasEditorTab(undefined)).toBe(false);
    expect(isCanvasEditorTab({ kind: 'canvas' } as Tab)).toBe(true);
    expect(isCanvasEditorTab(doc(true, canvasText))).toBe(true);
    expect(isCanvasEditorTab(doc(false, canvasText))).toBe(false);
    expect(isCanvasEditorTab(doc(true, '# hi'))).toBe(false);
  });

  it('reads one heading section, ignoring headings inside code fences', () => {
    const text = `# A\nx\n## B\n${FENCE}\n# not a heading\n${FENCE}\ny\n# C\nz`;
    expect(extractHeadingSection(text, 'a')).toEqual({
      title: 'A',
      body: `x\n## B\n${FENCE}\n# not a heading\n${FENCE}\ny`,
    });
    expect(extractHeadingSection(text, 'c')).toEqual({ title: 'C', body: 'z' });
    expect(extractHeadingSection(text, 'missing')).toBeNull();
  });
});
