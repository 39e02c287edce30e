// The focus timer's state machine: focus, short break and long break, each
// waiting paused for the user once the previous one ends. It keeps counting
// off a clock function, so it runs on whether or not a view shows it.

export type PomodoroPhase = 'idle' | 'focus' | 'shortBreak' | 'longBreak';

export interface PomodoroSettings {
  focusMin: number;
  shortBreakMin: number;
  longBreakMin: number;
  cyclesBeforeLongBreak: number;
}

export const POMODORO_DEFAULTS: PomodoroSettings = {
  focusMin: 30,
  shortBreakMin: 5,
  longBreakMin: 15,
  cyclesBeforeLongBreak: 4,
};

export const SETTING_RANGES: Record<keyof PomodoroSettings, [number, number]> = {
  focusMin: [1, 180],
  shortBreakMin: [1, 60],
  longBreakMin: [1, 120],
  cyclesBeforeLongBreak: [1, 12],
};

export const FOCUS_PRESETS = [25, 30, 45];
export const MINUTE_MS = 60_000;

export const PHASE_LABELS: Record<PomodoroPhase, string> = {
  idle: 'Ready',
  focus: 'Focus',
  shortBreak: 'Short Break',
  longBreak: 'Long Break',
};

/** The phase colours; idle has none of its own and takes the theme's border colour. */
export const PHASE_COLORS: Record<Exclude<PomodoroPhase, 'idle'>, string> = {
  focus: '#e06c5f',
  shortBreak: '#5fb37a',
  longBreak: '#5a9bd4',
};

/** A setting as the dial writes it: rounded to whole units and kept in its range. */
export function clampSetting(key: keyof PomodoroSettings, value: number): number {
  const [min, max] = SETTING_RANGES[key];
  const rounded = Math.round(Number.isFinite(value) ? value : min);
  return Math.min(max, Math.max(min, rounded));
}

export interface PomodoroSnapshot {
  phase: PomodoroPhase;
  running: boolean;
  remainingMs: number;
  totalMs: number;
  completedInCycle: number;
  totalFocusCompleted: number;
  settings: PomodoroSettings;
}

export interface PhaseChange {
  from: PomodoroPhase;
  to: PomodoroPhase;
}

export interface PomodoroTimerOptions {
  now?: () => number;
  settings?: Partial<PomodoroSettings>;
  onPhaseChange?: (change: PhaseChange) => void;
}

type Listener = (snapshot: PomodoroSnapshot) => void;

export class PomodoroTimer {
  private phase: PomodoroPhase = 'idle';
  private endsAt: number | null = null;
  private pausedRemaining: number | null = null;
  private totalMs = 0;
  private completedInCycle = 0;
  private totalFocusCompleted = 0;
  private settings: PomodoroSettings;
  private readonly listeners = new Set<Listener>();
  private clock: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;
  private readonly onPhaseChange?: (change: PhaseChange) => void;

  constructor(options: PomodoroTimerOptions = {}) {
    this.now = options.now ?? Date.now;
    this.settings = { ...POMODORO_DEFAULTS, ...options.settings };
    this.onPhaseChange = options.onPhaseChange;
  }

  private get running(): boolean {
    return this.phase !== 'idle' && this.endsAt !== null;
  }

  getSnapshot(): PomodoroSnapshot {
    let remainingMs = 0;
    if (this.phase !== 'idle') {
      if (this.pausedRemaining !== null) remainingMs = this.pausedRemaining;
      else if (this.endsAt !== null) remainingMs = Math.max(0, this.endsAt - this.now());
    }
    return {
      phase: this.phase,
      running: this.running,
      remainingMs,
      totalMs: this.totalMs,
      completedInCycle: this.completedInCycle,
      totalFocusCompleted: this.totalFocusCompleted,
      settings: { ...this.settings },
    };
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  start(): void {
    if (this.phase !== 'idle') return;
    this.enter('focus');
    this.notify();
  }

  pause(): void {
    if (!this.running) return;
    this.pausedRemaining = Math.max(0, this.endsAt! - this.now());
    this.endsAt = null;
    this.notify();
  }

  resume(): void {
    if (this.phase === 'idle' || this.pausedRemaining === null) return;
    this.endsAt = this.now() + this.pausedRemaining;
    this.pausedRemaining = null;
    this.notify();
  }

  skip(): void {
    if (this.phase === 'idle') return;
    this.advance();
    this.notify();
  }

  reset(): void {
    this.phase = 'idle';
    this.endsAt = null;
    this.pausedRemaining = null;
    this.totalMs = 0;
    this.completedInCycle = 0;
    this.totalFocusCompleted = 0;
    this.notify();
  }

  /** Merges settings; the phase under way keeps the length it started with. */
  setSettings(partial: Partial<PomodoroSettings>): void {
    this.settings = { ...this.settings, ...partial };
    this.notify();
  }

  tick(): void {
    if (!this.running) return;
    if (this.endsAt! - this.now() <= 0) this.advance();
    this.notify();
  }

  startClock(intervalMs = 250): () => void {
    if (this.clock !== null) clearInterval(this.clock);
    const handle = setInterval(() => this.tick(), intervalMs);
    this.clock = handle;
    return () => {
      clearInterval(handle);
      if (this.clock === handle) this.clock = null;
    };
  }

  dispose(): void {
    if (this.clock !== null) clearInterval(this.clock);
    this.clock = null;
    this.listeners.clear();
  }

  private lengthOf(phase: PomodoroPhase): number {
    if (phase === 'focus') return this.settings.focusMin * MINUTE_MS;
    if (phase === 'shortBreak') return this.settings.shortBreakMin * MINUTE_MS;
    if (phase === 'longBreak') return this.settings.longBreakMin * MINUTE_MS;
    return 0;
  }

  private enter(phase: PomodoroPhase): void {
    this.phase = phase;
    this.totalMs = this.lengthOf(phase);
    this.endsAt = this.now() + this.totalMs;
    this.pausedRemaining = null;
  }

  private advance(): void {
    const from = this.phase;
    let next: PomodoroPhase;
    if (from === 'focus') {
      this.completedInCycle += 1;
      this.totalFocusCompleted += 1;
      next = this.completedInCycle >= this.settings.cyclesBeforeLongBreak ? 'longBreak' : 'shortBreak';
    } else {
      if (from === 'longBreak') this.completedInCycle = 0;
      next = 'focus';
    }
    this.enter(next);
    // The next phase never starts by itself: it waits, full length, for the user.
    this.pausedRemaining = this.totalMs;
    this.endsAt = null;
    this.onPhaseChange?.({ from, to: next });
  }

  private notify(): void {
    const snapshot = this.getSnapshot();
    for (const listener of [...this.listeners]) listener(snapshot);
  }
}

/** The dial's time text: whole seconds rounded up, as m:ss. */
export function formatRemaining(ms: number): string {
  const seconds = Math.ceil(Math.max(0, ms) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

/** What share of the ring is still drawn: full when idle, emptying as the phase runs. */
export function ringFraction(snapshot: Pick<PomodoroSnapshot, 'phase' | 'remainingMs' | 'totalMs'>): number {
  if (snapshot.phase === 'idle') return 1;
  if (snapshot.totalMs <= 0) return 0;
  return Math.min(1, Math.max(0, snapshot.remainingMs / snapshot.totalMs));
}

export function phaseNotification(
  phase: PomodoroPhase,
  settings: PomodoroSettings,
): { title: string; body: string } | null {
  if (phase === 'focus') return { title: '🍅 Back to focus', body: `Focus for ${settings.focusMin} minutes.` };
  if (phase === 'shortBreak') return { title: '☕ Break time', body: `Take a ${settings.shortBreakMin}-minute break.` };
  if (phase === 'longBreak')
    return { title: '🌿 Long break', body: `Great work — enjoy a ${settings.longBreakMin}-minute break.` };
  return null;
}
