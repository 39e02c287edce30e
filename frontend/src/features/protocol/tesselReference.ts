// The protocol's reference text, carried whole, and its sections addressed by
// their level-2 headings ("7. `interact` — interactive scenes", "Appendix B — ...").

import tesselSpecText from './tesselReference.md?raw';

export { tesselSpecText };

export interface TesselSpecSection {
  title: string;
  body: string;
}

let sections: TesselSpecSection[] | null = null;

/** Every `## ` line starts a section that runs to the next one; text before the first belongs to none. */
export function tesselSpecSections(): TesselSpecSection[] {
  if (sections) return sections;
  const starts = [...tesselSpecText.matchAll(/^## (.+)$/gm)];
  sections = starts.map((match, i) => ({
    title: match[1].trim(),
    body: tesselSpecText.slice(match.index, starts[i + 1]?.index ?? tesselSpecText.length).trim(),
  }));
  return sections;
}

/** The section whose title begins with the number and a point: "2" finds "2. Quick Start", never "20. ...". */
export function tesselSpecSection(number: number | string): TesselSpecSection | null {
  const prefix = `${String(number).trim()}.`;
  return tesselSpecSections().find((section) => section.title.startsWith(prefix)) ?? null;
}
