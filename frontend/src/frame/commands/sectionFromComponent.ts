// Wraps a component as a section's mount, so that a host remount does not
// flicker: one render root per host element, and an unmount that a newer
// mount of the same element cancels.

import { type ComponentType, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import type { Section } from '../../core/registries/registries';

interface Mounted {
  root: Root;
  inner: HTMLElement;
  generation: number;
}

const mounted = new WeakMap<HTMLElement, Mounted>();

export function sectionFromComponent(section: Omit<Section, 'mount'>, component: ComponentType): Section {
  return {
    ...section,
    mount(element) {
      let entry = mounted.get(element);
      if (!entry) {
        const inner = document.createElement('div');
        inner.style.display = 'contents';
        entry = { root: createRoot(inner), inner, generation: 0 };
        mounted.set(element, entry);
      }
      if (entry.inner.parentElement !== element) element.appendChild(entry.inner);
      const generation = ++entry.generation;
      entry.root.render(createElement(component));
      const current = entry;
      return () => {
        setTimeout(() => {
          if (current.generation !== generation) return;
          current.root.unmount();
          current.inner.remove();
          mounted.delete(element);
        }, 0);
      };
    },
  };
}
