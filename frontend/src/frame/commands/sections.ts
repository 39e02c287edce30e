// A document's sections by its ATX headings (fenced code skipped), and the
// replacement of one section's whole text by a title the caller names.

import { changedWithLineBreaks, withLineBreaksOf } from '../../core/documents/lineBreaks';

export interface Section {
  /** Line index of the heading. */
  start: number;
  /** Line index of the first line after the section. */
  end: number;
  level: number;
  text: string;
}

const FENCE = /^\s*(```|~~~)/;
const HEADING = /^(#{1,6})\s+(.*?)\r?$/;

export function listSections(markdown: string): Section[] {
  const lines = markdown.split('\n');
  const found: Omit<Section, 'end'>[] = [];
  let inFence = false;
  lines.forEach((line, index) => {
    if (FENCE.test(line)) {
      inFence = !inFence;
      return;
    }
    if (inFence) return;
    const match = HEADING.exec(line);
    if (!match) return;
    const text = match[2]
      .replace(/\s+#+\s*$/, '')
      .replace(/^#+\s*$/, '')
      .trim();
    found.push({ start: index, level: match[1].length, text });
  });
  return found.map((section, i) => {
    const next = found.slice(i + 1).find((later) => later.level <= section.level);
    return { ...section, end: next ? next.start : lines.length };
  });
}

export type SectionReplacement = { ok: true; md: string } | { ok: false; error: string };

const isBlank = (line: string) => line.trim() === '';

export function replaceSectionText(markdown: string, heading: string, content: string): SectionReplacement {
  const sections = listSections(markdown);
  if (sections.length === 0) return { ok: false, error: 'the document has no headings — use kova.core.setDocContent' };
  const title = heading.trim();
  let candidates = sections.filter((s) => s.text === title);
  if (candidates.length === 0) {
    const lower = title.toLowerCase();
    candidates = sections.filter((s) => s.text.toLowerCase().includes(lower));
  }
  if (candidates.length === 0) {
    return { ok: false, error: `no section titled "${title}". Sections: ${sections.map((s) => s.text).join(' | ')}` };
  }
  if (candidates.length > 1) {
    const texts = candidates.map((s) => s.text).join(' | ');
    return {
      ok: false,
      error: `"${title}" matches ${candidates.length} sections (${texts}) — use the exact unique title`,
    };
  }
  const [section] = candidates;
  const md = changedWithLineBreaks(markdown, (text) => {
    const lines = text.split('\n');
    const before = lines.slice(0, section.start);
    while (before.length > 0 && isBlank(before[before.length - 1])) before.pop();
    const after = lines.slice(section.end);
    while (after.length > 0 && isBlank(after[0])) after.shift();
    const parts = [
      ...before,
      ...(before.length > 0 ? [''] : []),
      content.replace(/\n+$/, ''),
      ...(after.length > 0 ? [''] : []),
      ...after,
    ];
    return parts.join('\n').replace(/\n{3,}/g, '\n\n');
  });
  return { ok: true, md };
}

/** The old text, a blank line, then the content, ending in one line break. */
export function appendText(markdown: string, content: string): string {
  const added = `\n\n${content.replace(/\n+$/, '')}\n`;
  return markdown.replace(/(\r?\n)+$/, '') + withLineBreaksOf(markdown, added);
}
