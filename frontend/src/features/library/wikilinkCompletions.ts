// "[[" completions for the source editor: the library's document titles and
// its concepts (link texts no document answers yet), best matches first.

import type { CompletionItem } from '../../core/registries/registries';
import { basename } from './docMeta';
import { zephStore, type ZephIndex } from './zephIndex';

const LIMIT = 50;
const collator = new Intl.Collator();

export function titleMatchScore(text: string, query: string): number | null {
  if (query === '') return 0;
  const lower = text.toLowerCase();
  if (lower === query) return 3;
  if (lower.startsWith(query)) return 2;
  if (lower.includes(query)) return 1;
  return null;
}

/** The last component of a folder, the whole folder text when that is empty. */
function folderDetail(folder: string): string {
  if (folder === '') return '';
  const last = folder.split(/[\\/]/).pop() ?? '';
  return last === '' ? folder : last;
}

export function provideWikilinkCompletions(queryText: string, index: ZephIndex = zephStore): CompletionItem[] {
  const query = queryText.trim().toLowerCase();
  const seen = new Set<string>();
  const scored: { item: CompletionItem; score: number }[] = [];
  for (const path of index.paths()) {
    const meta = index.meta(path);
    const title = meta?.title || basename(path);
    const score = titleMatchScore(title, query);
    if (score === null) continue;
    seen.add(title.toLowerCase());
    scored.push({ item: { label: title, detail: folderDetail(meta?.folder ?? ''), insert: `${title}]]` }, score });
  }
  for (const concept of index.allConcepts()) {
    const lower = concept.name.toLowerCase();
    if (seen.has(lower)) continue;
    const score = titleMatchScore(concept.name, query);
    if (score === null) continue;
    seen.add(lower);
    scored.push({
      item: { label: concept.name, detail: `concept · ${concept.count}`, insert: `${concept.name}]]` },
      score,
    });
  }
  scored.sort((a, b) => b.score - a.score || collator.compare(a.item.label, b.item.label));
  return scored.slice(0, LIMIT).map((s) => s.item);
}
