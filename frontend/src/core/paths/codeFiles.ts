// Which files open as code (with a highlighter language) rather than as documents.

const TEXT_EXTENSIONS = new Set(
  (
    'txt text log csv tsv md mdx markdown py pyi js jsx mjs cjs ts tsx json jsonc yaml yml toml ini cfg ' +
    'conf env properties css scss sass less html htm xml svg vue svelte sh bash zsh fish rs go java kt kts ' +
    'c h cpp cc cxx hpp hh rb php sql swift r lua pl pm dart scala clj ex exs erl hs ml mm gradle cmake diff patch'
  ).split(' '),
);
const TEXT_NAMES = new Set(['dockerfile', 'makefile', '.gitignore', '.editorconfig', '.env']);

function lastPart(path: string): string {
  return path.split(/[\\/]/).pop() ?? '';
}

function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1) : null;
}

export function isTextFileName(name: string): boolean {
  const lower = lastPart(name).toLowerCase();
  if (TEXT_NAMES.has(lower)) return true;
  const ext = extensionOf(lower);
  return ext !== null && TEXT_EXTENSIONS.has(ext);
}

const LANGUAGES: Record<string, string> = {};
for (const [lang, exts] of Object.entries({
  javascript: 'js jsx mjs cjs',
  typescript: 'ts tsx',
  python: 'py pyi',
  json: 'json jsonc',
  yaml: 'yaml yml',
  ini: 'toml ini cfg conf properties env',
  css: 'css',
  scss: 'scss sass',
  less: 'less',
  xml: 'html htm vue svelte xml svg',
  bash: 'sh bash zsh fish',
  rust: 'rs',
  go: 'go',
  java: 'java',
  kotlin: 'kt kts',
  c: 'c h',
  cpp: 'cpp cc cxx hpp hh',
  ruby: 'rb',
  php: 'php',
  sql: 'sql',
  swift: 'swift',
  r: 'r',
  lua: 'lua',
  perl: 'pl pm',
  dart: 'dart',
  scala: 'scala',
  diff: 'diff patch',
  makefile: 'cmake',
})) {
  for (const ext of exts.split(' ')) LANGUAGES[ext] = lang;
}
const DOCUMENT_EXTENSIONS = new Set(['md', 'mdx', 'markdown', 'txt', 'text']);

/** The highlighter language of a tab's file; null for a document, "" for code without one. */
export function codeLangFor(path: string): string | null {
  if (!path) return null;
  const name = lastPart(path).toLowerCase();
  const ext = extensionOf(name);
  if (ext !== null) {
    if (DOCUMENT_EXTENSIONS.has(ext)) return null;
    return LANGUAGES[ext] ?? '';
  }
  if (name === 'dockerfile' || name === 'makefile') return name;
  return null;
}
