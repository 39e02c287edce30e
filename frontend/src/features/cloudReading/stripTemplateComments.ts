// The engine's page template without its full-line comments: what the cloud maps are filled
// from. Comments that do not begin a line stay, and stripping twice changes nothing.

export function stripTemplateComments(text: string): string {
  const kept: string[] = [];
  let closing: string | null = null;
  for (const line of text.split('\n')) {
    if (closing) {
      if (line.includes(closing)) closing = null;
      continue;
    }
    const start = line.trimStart();
    if (start.startsWith('//')) continue;
    if (start.startsWith('/*')) {
      if (!start.slice(2).includes('*/')) closing = '*/';
      continue;
    }
    if (start.startsWith('<!--')) {
      if (!start.slice(4).includes('-->')) closing = '-->';
      continue;
    }
    kept.push(line);
  }
  return kept.join('\n');
}
