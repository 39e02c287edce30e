import type { HLJSApi, Language } from 'highlight.js';

/** Highlighting of library statements: [node] -> [node] ::mod(key="v", n=1) # comment */
export function runelGrammar(hljs: HLJSApi): Language {
  return {
    name: 'RUNEL',
    aliases: ['runel'],
    case_insensitive: false,
    contains: [
      { className: 'symbol', begin: /\[/, end: /\]/, relevance: 10 },
      { className: 'operator', begin: /->|\u2192/ },
      {
        className: 'meta',
        begin: /::mod\(/,
        end: /\)/,
        relevance: 10,
        contains: [
          { className: 'attr', begin: /\b\w+(?=\s*=)/ },
          {
            className: 'string',
            variants: [
              { begin: /"/, end: /"/ },
              { begin: /'/, end: /'/ },
            ],
            illegal: /\n/,
            contains: [hljs.BACKSLASH_ESCAPE],
          },
          { className: 'number', begin: /-?\b\d+(\.\d+)?\b/, relevance: 0 },
        ],
      },
      hljs.HASH_COMMENT_MODE,
      hljs.C_LINE_COMMENT_MODE,
    ],
  };
}
