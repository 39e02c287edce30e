/** A Markdown task line: quote markers, a bullet or number, blanks, then the box. */
export const taskLinePattern = /^((?:\s{0,3}>\s?)*\s*(?:[-*+]|\d{1,9}[.)])[ \t]+)\[([ xX])\](?=[ \t]|$)/;

const fenceOpener = /^ {0,3}(`{3,}|~{3,})/;

/** 1-based numbers of the task lines outside fenced code, ascending. */
export function listTaskLines(body: string): number[] {
  const lines = body.split('\n');
  const found: number[] = [];
  let fence: string | null = null;
  lines.forEach((line, i) => {
    if (fence !== null) {
      const t = line.trim();
      if (t.length >= fence.length && t === fence[0].repeat(t.length)) fence = null;
      return;
    }
    const open = fenceOpener.exec(line);
    if (open) {
      fence = open[1];
      return;
    }
    if (taskLinePattern.test(line)) found.push(i + 1);
  });
  return found;
}

/** Flips the box on a 1-based line when it still shows the expected state; null otherwise. */
export function toggleTaskLine(body: string, line: number, expectedChecked: boolean): string | null {
  const lines = body.split('\n');
  const index = line - 1;
  if (!Number.isInteger(line) || index < 0 || index >= lines.length) return null;
  const match = taskLinePattern.exec(lines[index]);
  if (!match) return null;
  const checked = match[2] !== ' ';
  if (checked !== expectedChecked) return null;
  const lead = match[1];
  lines[index] = `${lead}[${checked ? ' ' : 'x'}]${lines[index].slice(lead.length + 3)}`;
  return lines.join('\n');
}
