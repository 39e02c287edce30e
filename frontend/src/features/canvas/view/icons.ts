// Line icons for the canvas's DOM controls, drawn from the lucide set.

import type { IconNode } from 'lucide';
import { svgElement } from './geometry';

export function iconElement(node: IconNode, size: number): SVGSVGElement {
  const svg = svgElement('svg', {
    width: size,
    height: size,
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': 2,
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
    'aria-hidden': 'true',
  });
  for (const [tag, attrs] of node) {
    svg.append(svgElement(tag as keyof SVGElementTagNameMap, attrs as Record<string, string | number>));
  }
  return svg;
}

/** A button of the canvas's bars: out of the Tab order; a press never reaches the canvas. */
export function barButton(
  className: string,
  title: string,
  icon: IconNode,
  iconSize: number,
  action: () => void,
): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = className;
  button.title = title;
  button.setAttribute('aria-label', title);
  button.tabIndex = -1;
  button.append(iconElement(icon, iconSize));
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    event.stopPropagation();
  });
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
  return button;
}
