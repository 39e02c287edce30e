// When a playing timer may tick: only while someone can see it. Ticks hold while the window is
// hidden or unfocused, while the block is off screen or under a modal dialog, and, for a scene
// that plays on its own, after a spell without any input at the window; they go on when that
// ends. Every tick redraws the block and, with compositing on a software rasterizer, the whole
// window: a scene left playing behind the first-run dialog kept more than a core busy.
// Main thread only.

import { onWindowAttention, USER_INPUT_EVENTS, windowAttended } from '../../../core/host/windowAttention';

/** A scene that plays on its own rests after this long without input at the window. */
export const SCENE_REST_AFTER_MS = 20_000;

export interface TickGateOptions {
  /** Rest after this long without input (a scene that plays on its own); undefined: never. */
  restAfterMs?: number;
  /** The clock, replaceable in tests. */
  now?: () => number;
}

export class TickGate {
  private watching = false;
  private onScreen = true;
  private covered = false;
  private resting = false;
  private lastInput = 0;
  private restTimer: ReturnType<typeof setTimeout> | null = null;
  private stopAttention: (() => void) | null = null;
  private intersection: IntersectionObserver | null = null;
  private modalWatch: MutationObserver | null = null;
  private readonly now: () => number;

  constructor(
    private readonly target: HTMLElement,
    private readonly changed: () => void,
    private readonly options: TickGateOptions = {},
  ) {
    this.now = options.now ?? (() => performance.now());
  }

  /** Whether ticks may run now. */
  isOpen(): boolean {
    return this.watching && this.onScreen && !this.covered && !this.resting && windowAttended(this.doc);
  }

  /** Starts following what the gate depends on (the timer plays). */
  watch(): void {
    if (this.watching) return;
    this.watching = true;
    this.resting = false;
    this.lastInput = this.now();
    this.stopAttention = onWindowAttention(this.changed, this.doc);
    const view = this.doc.defaultView;
    if (view && 'IntersectionObserver' in view) {
      this.intersection = new view.IntersectionObserver((entries) => {
        const last = entries[entries.length - 1];
        if (!last || last.isIntersecting === this.onScreen) return;
        this.onScreen = last.isIntersecting;
        this.changed();
      });
      this.intersection.observe(this.target.closest<HTMLElement>('.qn-interact') ?? this.target);
    }
    if (this.options.restAfterMs !== undefined) {
      for (const type of USER_INPUT_EVENTS)
        view?.addEventListener(type, this.onInput, { capture: true, passive: true });
      this.armRest(this.options.restAfterMs);
    }
    this.checkCovered();
  }

  /** Stops following (the timer paused or left the document). */
  unwatch(): void {
    if (!this.watching) return;
    this.watching = false;
    this.stopAttention?.();
    this.stopAttention = null;
    this.intersection?.disconnect();
    this.intersection = null;
    this.onScreen = true;
    this.modalWatch?.disconnect();
    this.modalWatch = null;
    this.covered = false;
    const view = this.doc.defaultView;
    for (const type of USER_INPUT_EVENTS) view?.removeEventListener(type, this.onInput, { capture: true });
    if (this.restTimer !== null) clearTimeout(this.restTimer);
    this.restTimer = null;
    this.resting = false;
  }

  /** Looks again whether a modal dialog outside the block covers it; called on each tick too. */
  checkCovered(): void {
    const covered = [...this.doc.querySelectorAll('[aria-modal="true"]')].some((m) => !m.contains(this.target));
    if (covered && !this.modalWatch) {
      // Only while held: the tick itself changes the page, and nothing else here is watched.
      this.modalWatch = new MutationObserver(() => this.checkCovered());
      this.modalWatch.observe(this.doc.body, {
        childList: true,
        subtree: true,
        attributes: true,
        attributeFilter: ['aria-modal'],
      });
    } else if (!covered && this.modalWatch) {
      this.modalWatch.disconnect();
      this.modalWatch = null;
    }
    if (covered !== this.covered) {
      this.covered = covered;
      this.changed();
    }
  }

  private get doc(): Document {
    return this.target.ownerDocument;
  }

  private readonly onInput = () => {
    this.lastInput = this.now();
    if (!this.resting) return;
    this.resting = false;
    this.armRest(this.options.restAfterMs ?? 0);
    this.changed();
  };

  private armRest(ms: number): void {
    if (this.restTimer !== null) clearTimeout(this.restTimer);
    this.restTimer = setTimeout(() => {
      this.restTimer = null;
      const quiet = this.now() - this.lastInput;
      const restAfter = this.options.restAfterMs ?? 0;
      if (quiet < restAfter) {
        this.armRest(restAfter - quiet);
        return;
      }
      this.resting = true;
      this.changed();
    }, ms);
  }
}
