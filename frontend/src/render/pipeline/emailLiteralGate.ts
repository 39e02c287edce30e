// GFM's e-mail literal is hooked on every letter, digit and "+-._": the parser stops its text at
// each word's first character and tries an address there, which scans the word and fails unless
// an "@" ends it. That is most of what GFM adds to a parse of plain prose. Before a parse the text
// is searched once for "@", and the address is tried only where a run of address characters
// leading to one begins; anywhere else the attempt could only fail, so the tree is the same.
import type { Code, Construct, Extension, TokenizeContext } from 'micromark-util-types';
import type { Processor } from 'unified';

/** Where an e-mail literal may begin in the text being parsed; null outside a parse of ours (every place). */
let mayBegin: Uint8Array | null = null;

// What the e-mail literal's local part is made of (GFM's "atext" for it).
function addressCharacter(code: number): boolean {
  return (
    code === 43 ||
    code === 45 ||
    code === 46 ||
    code === 95 ||
    (code >= 48 && code <= 57) ||
    (code >= 65 && code <= 90) ||
    (code >= 97 && code <= 122)
  );
}

/** For each offset of `text` (as the parser counts them), whether an e-mail literal may begin there. */
export function emailLiteralStarts(text: string): Uint8Array {
  // The parser skips a byte-order mark and counts its offsets after it.
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const marks = new Uint8Array(body.length + 1);
  for (let at = body.indexOf('@'); at >= 0; at = body.indexOf('@', at + 1)) {
    let start = at;
    while (start > 0 && addressCharacter(body.charCodeAt(start - 1))) start--;
    marks[start] = 1;
  }
  return marks;
}

function gated(construct: Construct): Construct {
  const previous = construct.previous;
  return {
    ...construct,
    previous(this: TokenizeContext, code: Code) {
      if (previous && !previous.call(this, code)) return false;
      return mayBegin === null || mayBegin[this.now().offset] === 1;
    },
  };
}

function withGate(extension: Extension): Extension {
  if (!extension.text) return extension;
  const text: NonNullable<Extension['text']> = {};
  for (const [code, hooked] of Object.entries(extension.text)) {
    const list = Array.isArray(hooked) ? hooked : [hooked];
    text[code as unknown as number] = list.map((construct) =>
      construct?.name === 'emailAutolink' ? gated(construct) : construct,
    ) as Construct[];
  }
  return { ...extension, text };
}

/** Follows the parser and GFM in a chain: their e-mail literal is tried only where it can match. */
export function emailLiteralGate(this: Processor): void {
  const data = this.data();
  data.micromarkExtensions = (data.micromarkExtensions ?? []).map(withGate);
  const parse = this.parser;
  if (!parse) return;
  this.parser = (document, file) => {
    const outer = mayBegin;
    mayBegin = emailLiteralStarts(document);
    try {
      return parse(document, file);
    } finally {
      mayBegin = outer;
    }
  };
}
