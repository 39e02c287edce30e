/** Slug of a heading text: lower case, whitespace runs to "-", everything but letters, numbers, "_" and "-" dropped. */
export function headingSlug(text: string): string {
  return text
    .toLowerCase()
    .replace(/\s+/gu, '-')
    .replace(/[^\p{L}\p{N}_-]+/gu, '');
}
