import { describe, expect, it } from 'vitest';
import { WELCOME_DOCUMENT } from './welcomeDocument';

describe('the welcome document', () => {
  const fence = /```interact\n([\s\S]*?)\n```/.exec(WELCOME_DOCUMENT)?.[1] ?? '';

  it('holds the timer, the two sliders and the computed phase', () => {
    expect(fence).toContain('timer t range=0..6.28 step=0.05 speed=25 loop=true autoplay=true label="Time"');
    expect(fence).toContain('slider freq range=1..4 step=0.5 default=2 label="Frequency"');
    expect(fence).toContain('slider amp range=10..60 step=5 default=40 label="Amplitude"');
    expect(fence).toContain('computed ph = t * freq');
  });

  it('draws a wave of 31 points from x 20 to 470 with the rider on the sixteenth', () => {
    const points = /id="wave" points="([^"]*)"/.exec(fence)?.[1].split(/ (?=\d+,)/) ?? [];
    expect(points).toHaveLength(31);
    expect(points[0]).toBe('20,{80 - amp * sin(ph + 0.0 * freq)}');
    expect(points[30]).toBe('470,{80 - amp * sin(ph + 6.22 * freq)}');
    expect(fence).toContain(`cx="245" cy="${points[15].split(',')[1]}" r="7" fill="#ef4444"`);
    expect(fence).toContain('stroke="#7E73F7" stroke-width="3" stroke-linecap="round"');
  });

  it('has its three sections and ends with the logo glyph', () => {
    expect(WELCOME_DOCUMENT.startsWith('# This document is alive.\n')).toBe(true);
    expect(WELCOME_DOCUMENT).toContain("\n## And it's still just Markdown\n");
    expect(WELCOME_DOCUMENT).toContain('\n## Three doors from here\n');
    expect(WELCOME_DOCUMENT).toContain('> [!ZEN]');
    expect(WELCOME_DOCUMENT.trimEnd().endsWith('κ')).toBe(true);
  });
});
