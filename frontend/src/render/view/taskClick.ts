import { splitFrontMatter } from '../../core/frontmatter/frontMatter';
import { splitBookChapters } from '../../core/frontmatter/books';
import { compileChartFences } from '../pipeline/slots';
import { listTaskLines, toggleTaskLine } from '../tasks/taskLines';

export interface TaskClick {
  /** The whole document text. */
  text: string;
  /** The clicked item's line in the text that was rendered (1-based). */
  line: number;
  checked: boolean;
  /** The chapter shown, when a book is being read. */
  bookChapter: number | null;
  compile?: (text: string) => string;
}

/** The document text with the clicked task flipped, or null when the click maps to no task in that state. */
export function applyTaskClick(click: TaskClick): string | null {
  if (!Number.isFinite(click.line) || click.line < 1) return null;
  const { prefix, body } = splitFrontMatter(click.text);
  let source = body;
  let offset = 0;
  if (click.bookChapter !== null) {
    const chapter = splitBookChapters(click.text).chapters[click.bookChapter];
    if (!chapter) return null;
    source = chapter.raw;
    offset = chapter.startLine;
  }
  const compiled = (click.compile ?? compileChartFences)(source);
  let line = click.line;
  if (compiled !== source) {
    const position = listTaskLines(compiled).indexOf(line);
    const sourceLines = listTaskLines(source);
    if (position < 0 || position >= sourceLines.length) return null;
    line = sourceLines[position];
  }
  const toggled = toggleTaskLine(body, line + offset, click.checked);
  return toggled === null ? null : prefix + toggled;
}

/** The check box of a task item: its first element child, or that of a leading paragraph. */
export function taskBoxOf(item: Element): HTMLInputElement | null {
  let first = item.firstElementChild;
  if (first && first.tagName === 'P') first = first.firstElementChild;
  if (!first || first.tagName !== 'INPUT') return null;
  const input = first as HTMLInputElement;
  return input.type === 'checkbox' ? input : null;
}

export function clickHitsBox(box: Element, target: EventTarget | null, x: number, y: number): boolean {
  if (target === box) return true;
  const r = box.getBoundingClientRect();
  return x >= r.left - 3 && x <= r.right + 3 && y >= r.top - 3 && y <= r.bottom + 3;
}
