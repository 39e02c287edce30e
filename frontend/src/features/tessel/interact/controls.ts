// The control widgets of interact blocks: text field, chips, drop-down,
// slider, check box and the play/pause timer. Every change reports a text.

import type { InteractControl } from './interactDeclarations';
import { SCENE_REST_AFTER_MS, TickGate } from './tickGate';

export type ControlChange = (value: string) => void;

/** The arithmetic of a timer, apart from its widget, so its steps can be checked alone. */
export class TimerModel {
  readonly lo: number;
  readonly hi: number;
  readonly stride: number;
  readonly period: number;
  readonly looping: boolean;
  readonly start: number;
  value: number;

  constructor(control: InteractControl) {
    this.lo = control.min ?? 0;
    this.hi = control.max ?? 1;
    this.stride = control.step ?? 0.01;
    this.period = Math.max(16, control.speed || 50);
    this.looping = control.loop !== false;
    this.start = parseFloat(control.default ?? String(this.lo));
    this.value = this.start;
  }

  /** Bar width in percent. */
  progress(): number {
    if (this.hi <= this.lo) return 0;
    return Math.min(100, Math.max(0, ((this.value - this.lo) / (this.hi - this.lo)) * 100));
  }

  /** Before playing: a finished one-shot timer starts over. Returns whether the value changed. */
  rewindIfFinished(): boolean {
    if (this.looping || this.value < this.hi) return false;
    this.value = this.start;
    return true;
  }

  /** One tick; false when a one-shot timer has finished and must pause. */
  tick(): boolean {
    const next = this.value + this.stride;
    if (next > this.hi) {
      if (this.value < this.hi) this.value = this.hi;
      else if (this.looping) this.value = this.lo;
      else return false;
    } else {
      this.value = next;
    }
    return true;
  }

  reset(): void {
    this.value = this.start;
  }
}

function el<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  className?: string,
): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  return node;
}

function button(doc: Document, className: string, text: string): HTMLButtonElement {
  const b = el(doc, 'button', className);
  b.type = 'button';
  b.textContent = text;
  return b;
}

function buildTimer(doc: Document, wrap: HTMLElement, control: InteractControl, onChange: ControlChange): void {
  const model = new TimerModel(control);
  const playText = `▶ ${control.playLabel || 'Play'}`;
  const row = el(doc, 'div', 'qn-timer-row');
  const progress = el(doc, 'div', 'qn-timer-progress');
  const bar = el(doc, 'div', 'qn-timer-bar');
  const valueSpan = el(doc, 'span', 'qn-timer-value');
  progress.append(bar);
  row.append(progress, valueSpan);
  const buttons = el(doc, 'div', 'qn-timer-buttons');
  const play = button(doc, 'qn-timer-play', playText);
  const reset = button(doc, 'qn-timer-reset', '🔁 Reset');
  buttons.append(play, reset);
  wrap.append(row, buttons);

  let handle: ReturnType<typeof setInterval> | null = null;
  let playing = false;
  const display = () => {
    bar.style.width = `${model.progress()}%`;
    valueSpan.textContent = String(Math.round(model.value));
  };
  const report = () => onChange(String(model.value));
  // Playing and ticking differ: a playing timer holds its ticks while no one can see it.
  const gate = new TickGate(wrap, () => sync(), {
    restAfterMs: control.autoplay && model.looping ? SCENE_REST_AFTER_MS : undefined,
  });
  const sync = () => {
    // A held timer's block may leave the document with no tick to notice it.
    if (playing && !wrap.isConnected) {
      pause();
      return;
    }
    const run = playing && gate.isOpen();
    if (run && handle === null) handle = setInterval(tick, model.period);
    else if (!run && handle !== null) {
      clearInterval(handle);
      handle = null;
    }
  };
  const pause = () => {
    if (!playing) return;
    playing = false;
    gate.unwatch();
    sync();
    play.textContent = playText;
  };
  const tick = () => {
    if (!wrap.isConnected) {
      pause();
      return;
    }
    if (!model.tick()) {
      pause();
      return;
    }
    display();
    report();
    gate.checkCovered();
  };
  const start = () => {
    if (playing) return;
    if (model.rewindIfFinished()) {
      display();
      report();
    }
    playing = true;
    gate.watch();
    sync();
    play.textContent = '⏸ Pause';
  };
  play.addEventListener('click', () => (playing ? pause() : start()));
  reset.addEventListener('click', () => {
    pause();
    model.reset();
    display();
    report();
  });
  display();
  if (control.autoplay) {
    setTimeout(() => {
      if (wrap.isConnected) start();
    }, 80);
  }
}

export function buildControlWidget(
  control: InteractControl,
  onChange: ControlChange,
  doc: Document = document,
): HTMLElement {
  const wrap = el(doc, 'div', `qn-control qn-control-${control.type}`);
  if (control.label) {
    const label = el(doc, 'label');
    label.textContent = control.label;
    wrap.append(label);
  }
  const options = control.options ?? [];
  switch (control.type) {
    case 'input': {
      const input = el(doc, 'input');
      input.type = 'text';
      input.value = control.default ?? '';
      if (control.placeholder) input.placeholder = control.placeholder;
      input.addEventListener('input', () => onChange(input.value));
      wrap.append(input);
      break;
    }
    case 'chip': {
      const row = el(doc, 'div', 'qn-chips');
      for (const option of options) {
        const chip = button(doc, 'qn-chip', option);
        if (option === control.default) chip.classList.add('qn-chip-active');
        chip.addEventListener('click', () => {
          row.querySelectorAll('.qn-chip').forEach((c) => c.classList.remove('qn-chip-active'));
          chip.classList.add('qn-chip-active');
          onChange(option);
        });
        row.append(chip);
      }
      wrap.append(row);
      break;
    }
    case 'select': {
      const select = el(doc, 'select');
      for (const option of options) {
        const o = el(doc, 'option');
        o.value = option;
        o.textContent = option;
        if (option === control.default) o.selected = true;
        select.append(o);
      }
      select.addEventListener('change', () => onChange(select.value));
      wrap.append(select);
      break;
    }
    case 'slider': {
      const input = el(doc, 'input');
      input.type = 'range';
      input.min = String(control.min ?? 0);
      input.max = String(control.max ?? 1);
      input.step = String(control.step ?? 0.01);
      input.value = control.default ?? String(control.min ?? 0);
      const shown = el(doc, 'span', 'qn-slider-value');
      shown.textContent = input.value;
      input.addEventListener('input', () => {
        shown.textContent = input.value;
        onChange(input.value);
      });
      wrap.append(input, shown);
      break;
    }
    case 'toggle': {
      const input = el(doc, 'input');
      input.type = 'checkbox';
      input.checked = control.default === 'true';
      input.addEventListener('change', () => onChange(input.checked ? 'true' : 'false'));
      wrap.append(input);
      break;
    }
    case 'timer':
      buildTimer(doc, wrap, control, onChange);
      break;
  }
  return wrap;
}
