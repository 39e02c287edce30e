// jsdom reads style elements but cannot fill a style sheet made with `new CSSStyleSheet()`, which the
// page's engine can; tests that run in jsdom for its faithful HTML parser take this stand-in.

const IMPORT_RULE = 3;

export function installConstructedSheets(): void {
  if (typeof CSSStyleSheet.prototype.replaceSync === 'function') return;
  CSSStyleSheet.prototype.replaceSync = function replaceSync(this: CSSStyleSheet, text: string): void {
    const style = document.createElement('style');
    style.textContent = text;
    document.head.append(style);
    const rules = Array.from(style.sheet?.cssRules ?? []).filter((rule) => rule.type !== IMPORT_RULE);
    style.remove();
    while (this.cssRules.length > 0) this.deleteRule(0);
    for (const rule of rules) this.insertRule(rule.cssText, this.cssRules.length);
  };
}
