// The small formatter of node text: escapes, inline code, bold, italic and
// links on one line; headings 1 to 3, lists and pipe tables across lines.
// Node text never goes through the document renderer.

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export function formatInline(text: string): string {
  return escapeHtml(text)
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([^*]+)\*/g, '<em>$1</em>')
    .replace(/\[([^\]]*)\]\(([^)]*)\)/g, (_match, label: string, target: string) =>
      /^https?:\/\//.test(target)
        ? `<a href="${target.replace(/"/g, '&quot;')}" target="_blank" rel="noopener noreferrer">${label}</a>`
        : label,
    );
}

export const formatInlineWithBreaks = (text: string): string => formatInline(text).replace(/\n/g, '<br>');

const SEPARATOR_ROW = /^ *\|?[ :|-]*-[ :|-]*\|? *$/;
const isSeparatorRow = (line: string | undefined) =>
  line !== undefined && SEPARATOR_ROW.test(line) && line.includes('|') && line.includes('-');

function tableCells(row: string): string[] {
  let inner = row.trim();
  if (inner.startsWith('|')) inner = inner.slice(1);
  if (inner.endsWith('|')) inner = inner.slice(0, -1);
  return inner.split('|').map((cell) => cell.trim());
}

export function isRichNodeText(text: string): boolean {
  return text.includes('\n') || /^\s*(#{1,3}\s|[-*]\s|\d+\.\s)/m.test(text);
}

export function formatNodeText(text: string): string {
  const lines = text.split('\n').map((line) => line.replace(/\s+$/, ''));
  const out: string[] = [];
  let list: 'ul' | 'ol' | null = null;
  const close = () => {
    if (list) out.push(`</${list}>`);
    list = null;
  };
  const item = (kind: 'ul' | 'ol', content: string) => {
    if (list !== kind) {
      close();
      out.push(`<${kind}>`);
      list = kind;
    }
    out.push(`<li>${formatInline(content)}</li>`);
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.includes('|') && isSeparatorRow(lines[i + 1])) {
      close();
      const header = tableCells(line);
      const rows: string[][] = [];
      let j = i + 2;
      for (; j < lines.length && lines[j].includes('|') && lines[j].trim() !== ''; j++) rows.push(tableCells(lines[j]));
      const cells = (row: string[], tag: string) =>
        header.map((_, k) => `<${tag}>${formatInline(row[k] ?? '')}</${tag}>`).join('');
      out.push(
        `<table class="qn-canvas-table"><thead><tr>${cells(header, 'th')}</tr></thead><tbody>` +
          rows.map((row) => `<tr>${cells(row, 'td')}</tr>`).join('') +
          '</tbody></table>',
      );
      i = j - 1;
      continue;
    }
    const heading = /^(#{1,3})\s+(.*)$/.exec(line);
    if (heading) {
      close();
      out.push(`<div class="qn-md-h qn-md-h${heading[1].length}">${formatInline(heading[2])}</div>`);
      continue;
    }
    const bullet = /^\s*[-*]\s+(.*)$/.exec(line);
    if (bullet) {
      item('ul', bullet[1]);
      continue;
    }
    const numbered = /^\s*\d+\.\s+(.*)$/.exec(line);
    if (numbered) {
      item('ol', numbered[1]);
      continue;
    }
    close();
    if (line.trim() !== '') out.push(`<div>${formatInline(line)}</div>`);
  }
  close();
  return out.join('');
}
