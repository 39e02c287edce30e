// The controls the option pages are made of: a row with its label and hint, a
// switch and a segmented choice. Each writes its value the moment it is used.

import type { ReactNode } from 'react';

export function SettingsRow({ label, hint, children }: { label: string; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="kova-settings-row">
      <div className="kova-settings-row-text">
        <div className="kova-settings-label">{label}</div>
        {hint ? <div className="kova-settings-hint">{hint}</div> : null}
      </div>
      {children ? <div className="kova-settings-control">{children}</div> : null}
    </div>
  );
}

export function SettingsToggle({
  label,
  value,
  onChange,
}: {
  label: string;
  value: boolean;
  onChange(v: boolean): void;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      className={`kova-switch${value ? ' is-on' : ''}`}
      onClick={() => onChange(!value)}
    >
      <span className="kova-switch-knob" />
    </button>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: string;
  icon?: ReactNode;
}

export function Segmented<T extends string>({
  label,
  choices,
  value,
  onChange,
}: {
  label: string;
  choices: readonly Choice<T>[];
  value: T;
  onChange(v: T): void;
}) {
  return (
    <div className="kova-segmented" role="group" aria-label={label}>
      {choices.map((c) => (
        <button
          key={c.value}
          type="button"
          aria-pressed={c.value === value}
          className={`kova-segment${c.value === value ? ' is-current' : ''}`}
          onClick={() => onChange(c.value)}
        >
          {c.icon}
          {c.label}
        </button>
      ))}
    </div>
  );
}

export function PageHeading({ title, sub }: { title: ReactNode; sub?: string }) {
  return (
    <header className="kova-settings-heading">
      <h2>{title}</h2>
      {sub ? <p>{sub}</p> : null}
    </header>
  );
}
