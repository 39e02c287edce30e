// The layout under 768 pixels of window width: navigation, sheets, pages and the document controls.

export function installMobile(): void {}
