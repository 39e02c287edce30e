// The chat's Markdown subset, line by line: code blocks, tables, headings, list items and
// paragraphs, with inline code, bold and links that open in the system browser.

import { el } from './dom';

const TABLE_RULE = /^\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$/;

const cells = (line: string) =>
  line
    .trim()
    .replace(/^\|/, '')
    .replace(/\|$/, '')
    .split('|')
    .map((c) => c.trim());

export function renderInline(text: string, openLink: (url: string) => void): Node[] {
  const out: Node[] = [];
  const pattern = /`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\((https?:\/\/[^\s)]+)\)/g;
  let at = 0;
  for (const m of text.matchAll(pattern)) {
    if (m.index > at) out.push(document.createTextNode(text.slice(at, m.index)));
    if (m[1] !== undefined) out.push(el('code', { className: 'kova-ai-code', text: m[1] }));
    else if (m[2] !== undefined) out.push(el('strong', { text: m[2] }));
    else {
      const url = m[4];
      const link = el('a', { href: url, text: m[3] });
      link.addEventListener('click', (e) => {
        e.preventDefault();
        openLink(url);
      });
      out.push(link);
    }
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push(document.createTextNode(text.slice(at)));
  return out;
}

export function renderChatMarkdown(text: string, openLink: (url: string) => void): HTMLElement {
  const root = el('div', { className: 'kova-ai-md' });
  const lines = text.split('\n');
  const inline = (s: string) => renderInline(s, openLink);
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (/^\s*```/.test(line)) {
      const code: string[] = [];
      for (i += 1; i < lines.length && !/^\s*```/.test(lines[i]); i++) code.push(lines[i]);
      root.append(el('pre', { className: 'kova-ai-pre' }, code.join('\n')));
      continue;
    }
    if (line.startsWith('|') && i + 1 < lines.length && lines[i + 1].startsWith('|') && TABLE_RULE.test(lines[i + 1])) {
      const table = el('table', { className: 'kova-ai-table' });
      table.append(el('tr', {}, ...cells(line).map((c) => el('th', {}, ...inline(c)))));
      for (i += 2; i < lines.length && lines[i].startsWith('|'); i++)
        table.append(el('tr', {}, ...cells(lines[i]).map((c) => el('td', {}, ...inline(c)))));
      i -= 1;
      root.append(el('div', { className: 'kova-ai-table-wrap' }, table));
      continue;
    }
    const heading = /^#{1,4} (.*)$/.exec(line);
    if (heading) {
      root.append(el('div', { className: 'kova-ai-heading' }, ...inline(heading[1])));
      continue;
    }
    const item = /^( *)[-*] (.*)$/.exec(line);
    if (item) {
      const li = el('div', { className: 'kova-ai-li' }, '• ', ...inline(item[2]));
      li.style.paddingLeft = `${8 + 4 * Math.min(8, item[1].length)}px`;
      root.append(li);
      continue;
    }
    if (!line.trim()) {
      root.append(el('div', { className: 'kova-ai-gap' }));
      continue;
    }
    root.append(el('div', {}, ...inline(line)));
  }
  return root;
}
