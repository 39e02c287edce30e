// Tabs, stepper, timeline and modal fences turned into plain markup; the
// switching itself is bound after rendering (switchHydrators.ts).

import type { MdNode } from '../../../render/pipeline/mdastTypes';
import { parseNestedMarkdown } from '../../../render/pipeline/nested';
import {
  clampIndex,
  element,
  leadingInteger,
  parseBlockAttrs,
  replaceFences,
  splitSections,
  textNode,
  type SourceFile,
} from './blockGrammar';

const blocksOf = (body: string) => parseNestedMarkdown(body) as MdNode[];
const button = (className: string | string[], text: string, props: Record<string, unknown> = {}) =>
  element('button', className, [textNode(text)], { type: 'button', ...props });

export function tabsBlocks() {
  return (tree: MdNode, file?: SourceFile) =>
    replaceFences(tree, file, 'tabs', (info, body) => {
      const sections = splitSections(body, 'tab');
      if (sections.length === 0) return null;
      const active = clampIndex(leadingInteger(parseBlockAttrs(info).default, 0), sections.length);
      const buttons = sections.map((s, i) =>
        button(i === active ? ['qn-tab-button', 'qn-tab-active'] : 'qn-tab-button', s.attrs.title ?? `Tab ${i + 1}`, {
          dataIdx: String(i),
        }),
      );
      const panels = sections.map((s, i) =>
        element('div', i === active ? ['qn-tab-panel', 'qn-tab-panel-active'] : 'qn-tab-panel', blocksOf(s.body), {
          dataIdx: String(i),
        }),
      );
      return element('div', 'qn-tabs', [
        element('div', 'qn-tab-buttons', buttons),
        element('div', 'qn-tab-panels', panels),
      ]);
    });
}

export function stepperBlocks() {
  return (tree: MdNode, file?: SourceFile) =>
    replaceFences(tree, file, 'stepper', (info, body) => {
      const sections = splitSections(body, 'step');
      if (sections.length === 0) return null;
      const total = sections.length;
      const current = clampIndex(leadingInteger(parseBlockAttrs(info).start, 0), total);
      const steps = sections.map((s, i) => {
        const classes = ['qn-stepper-step'];
        if (i === current) classes.push('qn-stepper-step-active');
        if (i < current) classes.push('qn-stepper-step-done');
        return element(
          'div',
          classes,
          [
            element('div', 'qn-stepper-step-num', [textNode(String(i + 1))]),
            element('div', 'qn-stepper-step-title', [textNode(s.attrs.title ?? `Step ${i + 1}`)]),
          ],
          { dataIdx: String(i) },
        );
      });
      const panels = sections.map((s, i) =>
        element(
          'div',
          i === current ? ['qn-stepper-panel', 'qn-stepper-panel-active'] : 'qn-stepper-panel',
          blocksOf(s.body),
          {
            dataIdx: String(i),
          },
        ),
      );
      const nav = element('div', 'qn-stepper-nav', [
        button('qn-stepper-prev', '\u2190 Previous', current === 0 ? { disabled: true } : {}),
        element('span', 'qn-stepper-counter', [textNode(`Step ${current + 1} of ${total}`)]),
        button('qn-stepper-next', 'Next \u2192', current === total - 1 ? { disabled: true } : {}),
      ]);
      return element(
        'div',
        'qn-stepper',
        [element('div', 'qn-stepper-indicator', steps), element('div', 'qn-stepper-panels', panels), nav],
        { dataCurrent: String(current), dataTotal: String(total) },
      );
    });
}

export function timelineBlocks() {
  return (tree: MdNode, file?: SourceFile) =>
    replaceFences(tree, file, 'timeline', (_info, body) => {
      const sections = splitSections(body, 'event');
      if (sections.length === 0) return null;
      const items = sections.map((s, i) =>
        element(
          'div',
          ['qn-timeline-item', i % 2 === 0 ? 'qn-timeline-left' : 'qn-timeline-right'],
          [
            element('div', 'qn-timeline-card', [
              element('div', 'qn-timeline-date', [textNode(s.attrs.date ?? '')]),
              element('div', 'qn-timeline-title', [textNode(s.attrs.title ?? '')]),
              element('div', 'qn-timeline-body', blocksOf(s.body)),
            ]),
            element('div', 'qn-timeline-dot'),
          ],
        ),
      );
      return element('div', 'qn-timeline', items);
    });
}

// Identifiers stay unique for the life of the front end, across renders.
let modalCounter = 0;

export function modalBlocks() {
  return (tree: MdNode, file?: SourceFile) =>
    replaceFences(tree, file, 'modal', (info, body) => {
      const label = parseBlockAttrs(info).trigger || 'Open';
      const id = `qn-modal-${++modalCounter}`;
      return element('span', 'qn-modal-wrapper', [
        button('qn-modal-trigger', label, { dataModalTarget: id }),
        element(
          'div',
          'qn-modal-overlay',
          [
            element('div', 'qn-modal-box', [
              button('qn-modal-close', '\u00d7', { ariaLabel: 'Close', dataModalClose: '1' }),
              element('div', 'qn-modal-body', blocksOf(body)),
            ]),
          ],
          { id, hidden: true },
        ),
      ]);
    });
}
