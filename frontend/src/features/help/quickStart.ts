// The Quick Start document carried by the program, for when the online guides
// cannot be reached.

export const QUICK_START_NAME = 'Kova MD Quick Start';

export const QUICK_START = `# Kova MD Quick Start

The complete guides live online at [kova.md/guide](https://kova.md/guide); press **F1** at any time to open them. This page is the short version that works offline.

## Open & create

| Action | Shortcut |
|---|---|
| Open a file | Ctrl+O |
| New Markdown note | Ctrl+N |
| New canvas | Ctrl+Shift+N |
| Quick open | Ctrl+P |
| Command palette | Ctrl+Shift+P |

Every feature is a command: if you cannot find something, press Ctrl+Shift+P and type what you want.

## Read

The **outline** in the side bar follows the headings of the open document; **bookmarks** keep headings and documents one click away. Ctrl+Shift+T switches between the light and the dark theme, Ctrl+= and Ctrl+- change the font size. Documents can choose a theme of their own in their front matter, and long ones can read as **books**.

## Edit

Ctrl+E switches a document into edit mode; in edit mode Ctrl+Shift+E shows the raw Markdown source. Ctrl+S saves. A new note is saved into your library.

## Zeph — your library

Zeph sees your notes as stars, your folders as constellations and the whole library as a galaxy. Open the library view in the activity bar to search, follow links and backlinks, and explore the star map.

## Canvas

A canvas is a freeform board for ideas — nodes, links and colours — and it still saves as plain Markdown.

## Kova Cloud

Sign in under Settings → Cloud to sync your library and publish documents. Reading in Discover needs no account, and documents you have opened stay readable offline.

---

The complete guides, the Tessel authoring guide among them, are at [kova.md/guide](https://kova.md/guide) — or press F1.
`;
