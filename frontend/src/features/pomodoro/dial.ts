// The timer's dial in its side-bar section: the ring, the time, the cycle
// dots, the controls and the settings rows. It only draws the timer; the
// timer goes on when the dial is unmounted.

import type { MountContext, ThemeTokens } from '../../core/registries/registries';
import {
  clampSetting,
  FOCUS_PRESETS,
  formatRemaining,
  MINUTE_MS,
  PHASE_COLORS,
  PHASE_LABELS,
  type PomodoroSettings,
  type PomodoroSnapshot,
  type PomodoroTimer,
  ringFraction,
} from './pomodoroTimer';
import './pomodoro.css';

const RADIUS = 44;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;
const SVG_NS = 'http://www.w3.org/2000/svg';

const icon = (body: string) =>
  `<svg xmlns="${SVG_NS}" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
const ICONS = {
  play: icon('<polygon points="6 3 20 12 6 21 6 3"/>'),
  pause: icon('<rect x="14" y="4" width="4" height="16" rx="1"/><rect x="6" y="4" width="4" height="16" rx="1"/>'),
  skip: icon('<polygon points="5 4 15 12 5 20 5 4"/><line x1="19" x2="19" y1="5" y2="19"/>'),
  reset: icon('<path d="M3 12a9 9 0 1 0 9-9 9.75 9.75 0 0 0-6.74 2.74L3 8"/><path d="M3 3v5h5"/>'),
  settings: icon(
    '<line x1="21" x2="14" y1="4" y2="4"/><line x1="10" x2="3" y1="4" y2="4"/><line x1="21" x2="12" y1="12" y2="12"/><line x1="8" x2="3" y1="12" y2="12"/><line x1="21" x2="16" y1="20" y2="20"/><line x1="12" x2="3" y1="20" y2="20"/><line x1="14" x2="14" y1="2" y2="6"/><line x1="8" x2="8" y1="10" y2="14"/><line x1="16" x2="16" y1="18" y2="22"/>',
  ),
};

export type SettingWriter = (key: keyof PomodoroSettings, value: number) => void;

const STEPPED_ROWS: [keyof PomodoroSettings, string][] = [
  ['shortBreakMin', 'Short break'],
  ['longBreakMin', 'Long break'],
  ['cyclesBeforeLongBreak', 'Cycles'],
];

function phaseColor(snapshot: PomodoroSnapshot, theme: ThemeTokens): string {
  return snapshot.phase === 'idle' ? theme.borderColor || 'currentColor' : PHASE_COLORS[snapshot.phase];
}

/** The main button's meaning in the timer's present state. */
export function mainAction(snapshot: PomodoroSnapshot): 'Start' | 'Pause' | 'Resume' {
  if (snapshot.phase === 'idle') return 'Start';
  return snapshot.running ? 'Pause' : 'Resume';
}

function button(label: string, svg: string): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'kova-pomodoro-btn';
  b.title = label;
  b.setAttribute('aria-label', label);
  b.innerHTML = svg;
  return b;
}

/** Draws the dial into `element`; returns the clean-up. `write` stores a changed setting. */
export function mountDial(
  element: HTMLElement,
  context: MountContext,
  timer: PomodoroTimer,
  write: SettingWriter,
): () => void {
  const root = document.createElement('div');
  root.className = 'kova-pomodoro';
  element.appendChild(root);

  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('width', '120');
  svg.setAttribute('height', '120');
  svg.setAttribute('viewBox', '0 0 100 100');
  const circle = (cls: string) => {
    const c = document.createElementNS(SVG_NS, 'circle');
    c.setAttribute('cx', '50');
    c.setAttribute('cy', '50');
    c.setAttribute('r', String(RADIUS));
    c.setAttribute('fill', 'none');
    c.setAttribute('stroke-width', '6');
    c.setAttribute('class', cls);
    svg.appendChild(c);
    return c;
  };
  const track = circle('kova-pomodoro-track');
  const progress = circle('kova-pomodoro-progress');
  progress.setAttribute('stroke-linecap', 'round');
  progress.setAttribute('stroke-dasharray', String(CIRCUMFERENCE));
  progress.setAttribute('transform', 'rotate(-90 50 50)');

  const ring = document.createElement('div');
  ring.className = 'kova-pomodoro-ring';
  const centre = document.createElement('div');
  centre.className = 'kova-pomodoro-centre';
  const time = document.createElement('div');
  time.className = 'kova-pomodoro-time';
  const label = document.createElement('div');
  label.className = 'kova-pomodoro-label';
  centre.append(time, label);
  ring.append(svg, centre);

  const dots = document.createElement('div');
  dots.className = 'kova-pomodoro-dots';

  const controls = document.createElement('div');
  controls.className = 'kova-pomodoro-controls';
  const main = button('Start', ICONS.play);
  const skip = button('Skip', ICONS.skip);
  const reset = button('Reset', ICONS.reset);
  const toggleSettings = button('Settings', ICONS.settings);
  controls.append(main, skip, reset, toggleSettings);

  const settingsArea = document.createElement('div');
  settingsArea.className = 'kova-pomodoro-settings';
  settingsArea.hidden = true;

  root.append(ring, dots, controls, settingsArea);

  let snapshot = timer.getSnapshot();
  let theme = context.theme;

  main.addEventListener('click', () => {
    const action = mainAction(timer.getSnapshot());
    if (action === 'Start') timer.start();
    else if (action === 'Pause') timer.pause();
    else timer.resume();
  });
  skip.addEventListener('click', () => timer.skip());
  reset.addEventListener('click', () => timer.reset());
  toggleSettings.addEventListener('click', () => {
    settingsArea.hidden = !settingsArea.hidden;
    draw();
  });

  const set = (key: keyof PomodoroSettings, value: number) => {
    const next = clampSetting(key, value);
    timer.setSettings({ [key]: next });
    write(key, next);
  };

  function drawSettings(color: string) {
    settingsArea.replaceChildren();
    const focusRow = document.createElement('div');
    focusRow.className = 'kova-pomodoro-row';
    const focusName = document.createElement('span');
    focusName.textContent = 'Focus';
    focusRow.appendChild(focusName);
    const presets = document.createElement('span');
    presets.className = 'kova-pomodoro-presets';
    for (const minutes of FOCUS_PRESETS) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'kova-pomodoro-preset';
      b.textContent = String(minutes);
      const chosen = snapshot.settings.focusMin === minutes;
      b.setAttribute('aria-pressed', String(chosen));
      if (chosen) {
        b.style.background = color;
        b.style.color = '#fff';
      }
      b.addEventListener('click', () => set('focusMin', minutes));
      presets.appendChild(b);
    }
    focusRow.appendChild(presets);
    settingsArea.appendChild(focusRow);
    for (const [key, name] of STEPPED_ROWS) {
      const row = document.createElement('div');
      row.className = 'kova-pomodoro-row';
      row.dataset.setting = key;
      const title = document.createElement('span');
      title.textContent = name;
      const stepper = document.createElement('span');
      stepper.className = 'kova-pomodoro-stepper';
      const minus = document.createElement('button');
      minus.type = 'button';
      minus.textContent = '−';
      minus.setAttribute('aria-label', `${name} down`);
      const value = document.createElement('span');
      value.className = 'kova-pomodoro-value';
      value.textContent = String(snapshot.settings[key]);
      const plus = document.createElement('button');
      plus.type = 'button';
      plus.textContent = '+';
      plus.setAttribute('aria-label', `${name} up`);
      minus.addEventListener('click', () => set(key, timer.getSnapshot().settings[key] - 1));
      plus.addEventListener('click', () => set(key, timer.getSnapshot().settings[key] + 1));
      stepper.append(minus, value, plus);
      row.append(title, stepper);
      settingsArea.appendChild(row);
    }
  }

  function draw() {
    const color = phaseColor(snapshot, theme);
    track.setAttribute('stroke', theme.borderColor || 'currentColor');
    progress.setAttribute('stroke', color);
    progress.setAttribute('stroke-dashoffset', String(CIRCUMFERENCE * (1 - ringFraction(snapshot))));
    const shownMs = snapshot.phase === 'idle' ? snapshot.settings.focusMin * MINUTE_MS : snapshot.remainingMs;
    time.textContent = formatRemaining(shownMs);
    time.style.color = theme.textColor;
    label.textContent = PHASE_LABELS[snapshot.phase].toUpperCase();

    dots.replaceChildren();
    const count = Math.max(1, snapshot.settings.cyclesBeforeLongBreak);
    for (let i = 0; i < count; i++) {
      const dot = document.createElement('span');
      dot.className = 'kova-pomodoro-dot';
      const filled = i < snapshot.completedInCycle;
      dot.dataset.filled = String(filled);
      dot.style.background = filled ? color : theme.borderColor || '#888';
      if (!filled) dot.style.opacity = '0.4';
      dots.appendChild(dot);
    }

    const action = mainAction(snapshot);
    main.title = action;
    main.setAttribute('aria-label', action);
    main.innerHTML = action === 'Pause' ? ICONS.pause : ICONS.play;
    const idle = snapshot.phase === 'idle';
    skip.disabled = idle;
    reset.disabled = idle;
    if (!settingsArea.hidden) drawSettings(color);
  }

  const unsubscribe = timer.subscribe((next) => {
    snapshot = next;
    draw();
  });
  const themeWatch = context.onThemeChange((tokens) => {
    theme = tokens;
    draw();
  });
  draw();

  return () => {
    unsubscribe();
    themeWatch.dispose();
    root.remove();
  };
}
