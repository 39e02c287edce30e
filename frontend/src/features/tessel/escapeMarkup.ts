// The one escape of text put into HTML or SVG markup by the Tessel blocks:
// ampersands and angle brackets; quotes are left alone.

export function escapeMarkup(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}
