// Run-time switching of tabs, steppers and modals in the document view; each
// marks what it bound so a later pass over the same body binds nothing twice.

const ownChildren = (root: Element, rowClass: string, itemClass: string): HTMLElement[] => {
  const row = [...root.children].find((c) => c.classList.contains(rowClass));
  return row ? ([...row.children].filter((c) => c.classList.contains(itemClass)) as HTMLElement[]) : [];
};

export const UNBOUND_TABS = '.qn-tabs:not([data-qn-tabs-rendered])';
export const UNBOUND_STEPPERS = '.qn-stepper:not([data-qn-stepper-rendered])';

export function hydrateTabs(container: HTMLElement): void {
  for (const tabs of container.querySelectorAll<HTMLElement>(UNBOUND_TABS)) {
    tabs.setAttribute('data-qn-tabs-rendered', '1');
    const buttons = ownChildren(tabs, 'qn-tab-buttons', 'qn-tab-button');
    const panels = ownChildren(tabs, 'qn-tab-panels', 'qn-tab-panel');
    for (const button of buttons) {
      button.addEventListener('click', () => {
        const idx = button.getAttribute('data-idx');
        for (const b of buttons) b.classList.toggle('qn-tab-active', b.getAttribute('data-idx') === idx);
        for (const p of panels) p.classList.toggle('qn-tab-panel-active', p.getAttribute('data-idx') === idx);
      });
    }
  }
}

export function hydrateSteppers(container: HTMLElement): void {
  for (const stepper of container.querySelectorAll<HTMLElement>(UNBOUND_STEPPERS)) {
    stepper.setAttribute('data-qn-stepper-rendered', '1');
    const total = Number.parseInt(stepper.getAttribute('data-total') ?? '1', 10) || 1;
    let current = Number.parseInt(stepper.getAttribute('data-current') ?? '0', 10) || 0;
    const steps = ownChildren(stepper, 'qn-stepper-indicator', 'qn-stepper-step');
    const panels = ownChildren(stepper, 'qn-stepper-panels', 'qn-stepper-panel');
    const nav = [...stepper.children].find((c) => c.classList.contains('qn-stepper-nav'));
    const counter = nav?.querySelector(':scope > .qn-stepper-counter');
    const prev = nav?.querySelector<HTMLButtonElement>(':scope > .qn-stepper-prev');
    const next = nav?.querySelector<HTMLButtonElement>(':scope > .qn-stepper-next');
    const update = () => {
      steps.forEach((s, i) => {
        s.classList.toggle('qn-stepper-step-active', i === current);
        s.classList.toggle('qn-stepper-step-done', i < current);
      });
      panels.forEach((p, i) => p.classList.toggle('qn-stepper-panel-active', i === current));
      if (counter) counter.textContent = `Step ${current + 1} of ${total}`;
      if (prev) prev.disabled = current === 0;
      if (next) next.disabled = current === total - 1;
      stepper.setAttribute('data-current', String(current));
    };
    prev?.addEventListener('click', () => {
      if (current > 0) {
        current--;
        update();
      }
    });
    next?.addEventListener('click', () => {
      if (current < total - 1) {
        current++;
        update();
      }
    });
  }
}

let modalEscapeListener: ((event: KeyboardEvent) => void) | null = null;
// The document root confines its boxes, so an open dialog is lifted into a host
// on the page body to cover the whole window; a placeholder keeps its place.
const placeholders = new WeakMap<HTMLElement, Comment>();

function modalHost(doc: Document): HTMLElement {
  let host = doc.querySelector<HTMLElement>(':scope > body > .qn-modal-host');
  if (!host) {
    host = doc.createElement('div');
    host.className = 'qn-modal-host markdown-body';
    doc.body.append(host);
  }
  return host;
}

function liftOverlay(overlay: HTMLElement): void {
  if (placeholders.has(overlay) || !overlay.isConnected) return;
  const mark = overlay.ownerDocument.createComment('qn-modal');
  overlay.replaceWith(mark);
  placeholders.set(overlay, mark);
  modalHost(overlay.ownerDocument).append(overlay);
}

function returnOverlay(overlay: HTMLElement): void {
  const mark = placeholders.get(overlay);
  if (!mark) return;
  placeholders.delete(overlay);
  if (mark.isConnected) mark.replaceWith(overlay);
  else overlay.remove();
}

export function openModal(overlay: HTMLElement): void {
  liftOverlay(overlay);
  overlay.removeAttribute('hidden');
  const doc = overlay.ownerDocument;
  if (modalEscapeListener) doc.removeEventListener('keydown', modalEscapeListener);
  modalEscapeListener = (event) => {
    if (event.key === 'Escape') closeModal(overlay);
  };
  doc.addEventListener('keydown', modalEscapeListener);
}

export function closeModal(overlay: HTMLElement): void {
  overlay.setAttribute('hidden', '');
  if (modalEscapeListener) {
    overlay.ownerDocument.removeEventListener('keydown', modalEscapeListener);
    modalEscapeListener = null;
  }
  returnOverlay(overlay);
}

export function hydrateModals(container: HTMLElement): void {
  // Dialogs left open over a body that has since been written anew go with it.
  const host = container.ownerDocument.querySelector(':scope > body > .qn-modal-host');
  for (const overlay of host ? [...host.children] : []) {
    const mark = placeholders.get(overlay as HTMLElement);
    if (!mark?.isConnected) {
      placeholders.delete(overlay as HTMLElement);
      overlay.remove();
    }
  }
  // One walk finds both kinds: the pass runs on every write of the body, however long.
  const unbound = '.qn-modal-trigger:not([data-qn-modal-bound]), .qn-modal-overlay:not([data-qn-modal-bound])';
  for (const el of container.querySelectorAll<HTMLElement>(unbound)) {
    el.setAttribute('data-qn-modal-bound', '1');
    if (el.classList.contains('qn-modal-trigger')) bindTrigger(el);
    else bindOverlay(el);
  }
}

function bindTrigger(trigger: HTMLElement): void {
  trigger.addEventListener('click', () => {
    const id = trigger.getAttribute('data-modal-target');
    const overlay = id ? trigger.ownerDocument.getElementById(id) : null;
    if (overlay) openModal(overlay);
  });
}

function bindOverlay(overlay: HTMLElement): void {
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) closeModal(overlay);
  });
  overlay.querySelector('[data-modal-close]')?.addEventListener('click', () => closeModal(overlay));
}
