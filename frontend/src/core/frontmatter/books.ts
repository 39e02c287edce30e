import { stripFrontMatter } from './frontMatter';

export interface BookChapter {
  title: string;
  raw: string;
  startLine: number;
  chars: number;
}

export interface BookChapters {
  chapterLevel: 0 | 1 | 2;
  chapters: BookChapter[];
  totalChars: number;
}

export interface ScannedLine {
  text: string;
  inFence: boolean;
  heading: { level: number; title: string } | null;
}

const fenceLine = /^ {0,3}(`{3,}|~{3,})/;
const fenceClose = /^ {0,3}(`{3,}|~{3,})\s*$/;
const headingLine = /^ {0,3}(#{1,6})(?:\s+(.*?))?\s*#*\s*$/;

/** One pass over the lines, tracking fenced code and reading ATX headings outside it. */
export function scanMarkdownHeadings(lines: string[]): ScannedLine[] {
  let open: string | null = null;
  return lines.map((text) => {
    const fence = fenceLine.exec(text);
    if (fence) {
      const run = fence[1];
      if (open === null) open = run;
      else {
        const close = fenceClose.exec(text);
        if (close && close[1][0] === open[0] && close[1].length >= open.length) open = null;
      }
      return { text, inFence: true, heading: null };
    }
    if (open !== null) return { text, inFence: true, heading: null };
    const h = headingLine.exec(text);
    const heading = h ? { level: h[1].length, title: (h[2] ?? '').replace(/[*_`~]/g, '').trim() } : null;
    return { text, inFence: false, heading };
  });
}

function countChars(lines: ScannedLine[]): number {
  return lines.reduce((sum, line) => (line.inFence ? sum : sum + line.text.length + 1), 0);
}

function split(text: string): BookChapters {
  const body = stripFrontMatter(text);
  const lines = scanMarkdownHeadings(body.split(/\r?\n/));
  const countAt = (level: number) => lines.filter((l) => l.heading?.level === level).length;
  const chapterLevel = countAt(1) >= 2 ? 1 : countAt(2) >= 2 ? 2 : 0;
  if (chapterLevel === 0) {
    const chars = countChars(lines);
    return { chapterLevel, chapters: [{ title: '', raw: body, startLine: 0, chars }], totalChars: chars };
  }
  const starts = lines.flatMap((l, i) => (l.heading?.level === chapterLevel ? [i] : []));
  const chapters: BookChapter[] = [];
  const make = (from: number, to: number, title: string): BookChapter => {
    const part = lines.slice(from, to);
    return { title, raw: part.map((l) => l.text).join('\n'), startLine: from, chars: countChars(part) };
  };
  const preface = make(0, starts[0], '');
  if (/\S/.test(preface.raw)) chapters.push(preface);
  starts.forEach((start, i) => chapters.push(make(start, starts[i + 1] ?? lines.length, lines[start].heading!.title)));
  return { chapterLevel, chapters, totalChars: chapters.reduce((sum, c) => sum + c.chars, 0) };
}

let lastText: string | null = null;
let lastResult: BookChapters | null = null;

/** Splits a single-file book at its level-1 (or else level-2) headings; the last call is remembered. */
export function splitBookChapters(text: string): BookChapters {
  if (lastResult && text === lastText) return lastResult;
  lastText = text;
  lastResult = split(text);
  return lastResult;
}
