import type { Heading } from '../types';
import { cloudDocProcessor, localDocProcessor, type DocProcessor } from '../pipeline/createDocProcessor';
import { RenderSuperseded, renderChunked, type RenderControl } from '../pipeline/chunkedRender';
import { compileChartFences } from '../pipeline/slots';
import { rememberPieces } from '../pipeline/renderedPieces';
import { readDocFrontMatter, resolveDocLayout } from '../../core/frontmatter/frontMatter';
import { splitBookChapters, type BookChapters } from '../../core/frontmatter/books';

/** What shapes the rendering of the active document. */
export interface RenderInputs {
  text: string;
  bookChapter: number;
  editMode: boolean;
  /** null: not a code file; "" is a code file of unknown kind. */
  codeLang: string | null;
  cloud: boolean;
  strictLineBreaks: boolean;
}

export interface RenderOutput {
  renderedHTML: string;
  headings: Heading[];
  documentTheme: string | null;
  documentLayout: string | null;
}

export function renderKey(inputs: RenderInputs): string {
  return [
    inputs.codeLang ?? '',
    inputs.cloud ? 'c' : 'l',
    inputs.editMode ? 'e' : '',
    String(inputs.bookChapter),
    inputs.strictLineBreaks ? 's' : '',
  ].join('|');
}

/** A code file as one fenced block whose fence no run of backticks in the text can close. */
export function wrapCodeFile(text: string, lang: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const fence = '`'.repeat(Math.max(3, longest + 1));
  return `${fence}${lang}\n${text}\n${fence}`;
}

export function bookHeadings(book: BookChapters): Heading[] {
  return book.chapters.map((chapter, i) => ({
    id: `book-chapter-${i}`,
    text: chapter.title || (i === 0 && book.chapterLevel > 0 ? 'Preface' : 'Untitled'),
    level: 1,
  }));
}

export function clampChapter(index: number, count: number): number {
  return Math.min(Math.max(0, Math.trunc(index) || 0), count - 1);
}

export function bookChapterMarker(index: number): string {
  return `<div data-book-chapter="${index}" style="display:none"></div>`;
}

export function processorFor(cloud: boolean): DocProcessor {
  return cloud ? cloudDocProcessor : localDocProcessor;
}

/** Renders a non-empty text; the error text names which kind of rendering failed. */
export async function renderDocument(
  inputs: RenderInputs,
  control: { firstScreen?: (partial: RenderOutput) => void; cancelled?: () => boolean } = {},
): Promise<RenderOutput> {
  const processor = processorFor(inputs.cloud);
  if (inputs.codeLang !== null) {
    const { html } = await tagged(
      'Failed to process code file',
      renderChunked(processor, wrapCodeFile(inputs.text, inputs.codeLang), false, { cancelled: control.cancelled }),
    );
    return { renderedHTML: html, headings: [], documentTheme: null, documentLayout: null };
  }
  const front = readDocFrontMatter(inputs.text);
  const layout = resolveDocLayout(front.layout, front.kind, front.body);
  if (layout === 'book' && !inputs.editMode) {
    const book = splitBookChapters(inputs.text);
    const index = clampChapter(inputs.bookChapter, book.chapters.length);
    const source = compileChartFences(book.chapters[index].raw);
    const { html, pieces } = await tagged(
      'Failed to process book chapter',
      renderChunked(processor, source, false, { cancelled: control.cancelled }),
    );
    const marker = bookChapterMarker(index);
    rememberPieces(marker + html, [marker, ...pieces]);
    return {
      renderedHTML: marker + html,
      headings: bookHeadings(book),
      documentTheme: front.theme,
      documentLayout: 'book',
    };
  }
  const softBreaks = !inputs.strictLineBreaks && layout !== 'book';
  const shape = { documentTheme: front.theme, documentLayout: layout };
  const chunked: RenderControl = { cancelled: control.cancelled };
  if (control.firstScreen) {
    const show = control.firstScreen;
    chunked.firstScreen = (partial) => show({ renderedHTML: partial.html, headings: partial.headings, ...shape });
  }
  const { html, headings } = await tagged(
    'Failed to process markdown',
    renderChunked(processor, compileChartFences(front.body), softBreaks, chunked),
  );
  return { renderedHTML: html, headings, documentTheme: front.theme, documentLayout: layout };
}

export class RenderError extends Error {
  constructor(
    readonly label: string,
    readonly reason: unknown,
  ) {
    super(label);
  }
}

async function tagged<T>(label: string, run: Promise<T>): Promise<T> {
  try {
    return await run;
  } catch (error) {
    if (error instanceof RenderSuperseded) throw error;
    throw new RenderError(label, error);
  }
}
