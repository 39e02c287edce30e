import { describe, expect, test } from 'vitest';
import { readDocId } from '../docIds';
import { validateTesselDocument } from '../validator';
import { tesselSpecSection, tesselSpecSections, tesselSpecText } from './tesselReference';

const sectionTitles = [
  'Table of Contents',
  '1. About this document',
  '2. Quick Start',
  '3. Core principles',
  '4. Markdown superset',
  '5. Fallback in non-conforming readers',
  '6. `chart` — declarative data visualization',
  '7. `interact` — interactive scenes',
  '8. Direct manipulation — `:drag` and `pick`',
  '9. `image` — inline raster',
  '10. Interactive structural & content blocks',
  '11. Composing primitives',
  '12. Namespaces and shared state',
  '13. Decision tree',
  '14. Common patterns',
  '15. Anti-patterns to avoid',
  '16. For LLM authors',
  '17. The safety model',
  '18. Failure mode',
  '19. Conformance levels',
  '20. Mini-DSL grammar (expressions)',
  '21. Cheat sheet (one-page summary)',
  '22. Versioning and roadmap',
  'Appendix A — Full grammar (BNF-style)',
  'Appendix B — Built-in function library',
  'Appendix C — Carrier abstraction',
  'Appendix D — Related documents',
];

describe('the reference text', () => {
  test('is about 97,000 characters with LF breaks and its own document id', () => {
    expect(tesselSpecText.length).toBeGreaterThan(94_000);
    expect(tesselSpecText.length).toBeLessThan(100_000);
    expect(tesselSpecText).not.toContain('\r');
    expect(readDocId(tesselSpecText)).toMatch(/^[0-9A-Z]{26}$/);
    expect(tesselSpecText).toContain('\n# Tessel Interactive Document Protocol — Official Specification\n');
  });

  test('splits into the fixed sections, and no example line begins a section', () => {
    expect(tesselSpecSections().map((s) => s.title)).toEqual(sectionTitles);
  });

  test('each body holds its own heading and ends before the next section', () => {
    const [toc, about] = tesselSpecSections();
    expect(toc.body.startsWith('## Table of Contents')).toBe(true);
    expect(about.body.startsWith('## 1. About this document')).toBe(true);
    expect(about.body).not.toContain('## 2. Quick Start');
    expect(tesselSpecSection('3')!.body.endsWith('# Part II — The markdown carrier')).toBe(true);
  });

  test.each([
    ['1', '1. About this document'],
    ['2', '2. Quick Start'],
    [20, '20. Mini-DSL grammar (expressions)'],
    ['16', '16. For LLM authors'],
    ['21', '21. Cheat sheet (one-page summary)'],
  ])('section %s is %s', (number, title) => {
    expect(tesselSpecSection(number)?.title).toBe(title);
  });

  test('a number no title carries finds nothing', () => {
    expect(tesselSpecSection('23')).toBeNull();
  });

  test('the text itself validates: its examples sit inside four-backtick fences', () => {
    expect(validateTesselDocument(tesselSpecText).ok).toBe(true);
  });
});
