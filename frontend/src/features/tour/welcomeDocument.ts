// The welcome document: a living Markdown page that opens once, at the first start.

export const WELCOME_DOCUMENT = `# This document is alive.

Drag a slider below and watch the wave follow — this page is running, not just showing.

\`\`\`interact
timer t range=0..6.28 step=0.05 speed=25 loop=true autoplay=true label="Time"
slider freq range=1..4 step=0.5 default=2 label="Frequency"
slider amp range=10..60 step=5 default=40 label="Amplitude"
computed ph = t * freq
template svg: <svg viewBox="0 0 480 160" width="480" height="160"><line x1="20" y1="80" x2="470" y2="80" stroke="#d4d4e8" stroke-width="1"/><polyline id="wave" points="20,{80 - amp * sin(ph + 0.0 * freq)} 35,{80 - amp * sin(ph + 0.21 * freq)} 50,{80 - amp * sin(ph + 0.41 * freq)} 65,{80 - amp * sin(ph + 0.62 * freq)} 80,{80 - amp * sin(ph + 0.83 * freq)} 95,{80 - amp * sin(ph + 1.04 * freq)} 110,{80 - amp * sin(ph + 1.24 * freq)} 125,{80 - amp * sin(ph + 1.45 * freq)} 140,{80 - amp * sin(ph + 1.66 * freq)} 155,{80 - amp * sin(ph + 1.87 * freq)} 170,{80 - amp * sin(ph + 2.07 * freq)} 185,{80 - amp * sin(ph + 2.28 * freq)} 200,{80 - amp * sin(ph + 2.49 * freq)} 215,{80 - amp * sin(ph + 2.7 * freq)} 230,{80 - amp * sin(ph + 2.9 * freq)} 245,{80 - amp * sin(ph + 3.11 * freq)} 260,{80 - amp * sin(ph + 3.32 * freq)} 275,{80 - amp * sin(ph + 3.52 * freq)} 290,{80 - amp * sin(ph + 3.73 * freq)} 305,{80 - amp * sin(ph + 3.94 * freq)} 320,{80 - amp * sin(ph + 4.15 * freq)} 335,{80 - amp * sin(ph + 4.35 * freq)} 350,{80 - amp * sin(ph + 4.56 * freq)} 365,{80 - amp * sin(ph + 4.77 * freq)} 380,{80 - amp * sin(ph + 4.98 * freq)} 395,{80 - amp * sin(ph + 5.18 * freq)} 410,{80 - amp * sin(ph + 5.39 * freq)} 425,{80 - amp * sin(ph + 5.6 * freq)} 440,{80 - amp * sin(ph + 5.81 * freq)} 455,{80 - amp * sin(ph + 6.01 * freq)} 470,{80 - amp * sin(ph + 6.22 * freq)}" fill="none" stroke="#7E73F7" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/><circle id="rider" cx="245" cy="{80 - amp * sin(ph + 3.11 * freq)}" r="7" fill="#ef4444"/><text x="240" y="154" text-anchor="middle" font-size="11" fill="#8a8aa0">a sine wave, computed from the markdown source of this very document</text></svg>
\`\`\`

## And it's still just Markdown

Flip the source view (the slider in the status bar while editing) and you will see that the wave above is a few lines of plain text. The file stays a readable Markdown file in every editor, on every system.

> [!ZEN]
> A static page tells you what its author saw. A living document lets you look for yourself.

## Three doors from here

- **Read** something interactive in the Discover tab.
- **Write** a new note with Ctrl+N.
- **Think** on a canvas with Ctrl+Shift+N — it saves as Markdown too.

*This note will not open again by itself; find it in Discover, or delete it — it is yours.* κ
`;
