// Document ids: the `kova_id` front-matter key that the library and the sync follow across moves.

export { docIdAlphabet, ensureDocId, mintDocId, normalizeDocId, readDocId, upsertDocId } from './docIds';
export type { EnsuredDocId } from './docIds';
