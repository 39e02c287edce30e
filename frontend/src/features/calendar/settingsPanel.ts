// The calendar's settings page: one switch that turns the heatmap on and off.

export interface HeatmapSetting {
  read(): Promise<boolean>;
  write(on: boolean): Promise<void>;
}

export function mountHeatmapSwitch(element: HTMLElement, setting: HeatmapSetting): () => void {
  const row = document.createElement('div');
  row.className = 'kova-settings-row';
  const text = document.createElement('div');
  text.className = 'kova-settings-row-text';
  const label = document.createElement('div');
  label.className = 'kova-settings-label';
  label.textContent = 'Heatmap';
  const hint = document.createElement('div');
  hint.className = 'kova-settings-hint';
  hint.textContent = 'Tint calendar days by the documents started that day';
  text.append(label, hint);
  const toggle = document.createElement('button');
  toggle.type = 'button';
  toggle.setAttribute('role', 'switch');
  toggle.setAttribute('aria-label', 'Heatmap');
  const knob = document.createElement('span');
  knob.className = 'kova-switch-knob';
  toggle.appendChild(knob);
  const control = document.createElement('div');
  control.className = 'kova-settings-control';
  control.appendChild(toggle);
  row.append(text, control);
  element.appendChild(row);

  let on = true;
  const show = () => {
    toggle.className = `kova-switch${on ? ' is-on' : ''}`;
    toggle.setAttribute('aria-checked', String(on));
  };
  show();
  let alive = true;
  void setting
    .read()
    .then((value) => {
      if (!alive) return;
      on = value;
      show();
    })
    .catch(() => {});
  toggle.addEventListener('click', () => {
    on = !on;
    show();
    setting.write(on).catch((err) => console.error('Calendar: heatmap setting save failed', err));
  });
  return () => {
    alive = false;
    row.remove();
  };
}
