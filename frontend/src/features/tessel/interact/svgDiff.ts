// Redraws an interact picture in place: elements keep their nodes by id (or by
// tag and position), and only changed attributes are written, so the style
// sheet's transitions run from the old values to the new.

import { parseSvgDocument, sanitizeSvgMarkup } from './svgSanitizer';

export function syncSvgAttributes(live: Element, parsed: Element): void {
  for (const attr of [...live.attributes]) {
    if (!parsed.hasAttributeNS(attr.namespaceURI, attr.localName)) live.removeAttributeNode(attr);
  }
  for (const attr of [...parsed.attributes]) {
    if (live.getAttributeNS(attr.namespaceURI, attr.localName) !== attr.value) {
      live.setAttributeNS(attr.namespaceURI, attr.name, attr.value);
    }
  }
}

export function morphSvgChildren(liveParent: Element, parsedParent: Element): void {
  const byId = new Map<string, Element>();
  for (const child of liveParent.children) {
    const id = child.getAttribute('id');
    if (id) byId.set(id, child);
  }
  const matched = new Set<Element>();
  const parsedChildren = [...parsedParent.children];
  parsedChildren.forEach((c, i) => {
    const l = liveParent.children[i] ?? null;
    const id = c.getAttribute('id');
    let candidate: Element | null = null;
    if (id && byId.has(id)) {
      candidate = byId.get(id)!;
      matched.add(candidate);
    } else if (!id && l && !l.getAttribute('id') && l.tagName === c.tagName) {
      candidate = l;
    }
    if (candidate) {
      syncSvgAttributes(candidate, c);
      if (c.children.length || candidate.children.length) morphSvgChildren(candidate, c);
      else if (candidate.textContent !== c.textContent) candidate.textContent = c.textContent;
      if (candidate !== l) liveParent.insertBefore(candidate, l);
      return;
    }
    const copy = liveParent.ownerDocument.importNode(c, true);
    if (l && !l.getAttribute('id')) l.replaceWith(copy);
    else liveParent.insertBefore(copy, l);
  });
  for (const [, child] of byId) if (!matched.has(child)) child.remove();
  while (liveParent.children.length > parsedChildren.length) liveParent.lastElementChild!.remove();
}

export function applySvgOutput(output: HTMLElement, text: string): void {
  const clean = sanitizeSvgMarkup(text);
  const first = output.firstElementChild;
  if (clean.startsWith('<pre') || !first || first.localName !== 'svg') {
    output.innerHTML = clean;
    return;
  }
  const doc = parseSvgDocument(clean);
  if (doc.getElementsByTagName('parsererror').length || !doc.documentElement) {
    output.innerHTML = clean;
    return;
  }
  syncSvgAttributes(first, doc.documentElement);
  morphSvgChildren(first, doc.documentElement);
}
