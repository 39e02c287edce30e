// The library's settings page: the night-sky look of the user's own star
// map, which kinds of lines its resting sky shows, and the library reset.

import type { MountContext } from '../../core/registries/registries';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { el, ICONS, svgIcon } from './dom';
import { edgeKey, galaxyEdgeFamilies, readDeepSpace, readGalaxyEdgeTypes } from './galaxySettings';

export function mountZephSettings(container: HTMLElement, context: PluginContext, host: MountContext): () => void {
  const theme = host.theme;
  const panel = el('div', {
    display: 'flex',
    'flex-direction': 'column',
    gap: '12px',
    'font-size': `${theme.uiFontSize}px`,
    color: theme.textColor,
  });
  const settingRow = (label: string, hint: string, control: HTMLElement) => {
    const row = el('div', {
      display: 'flex',
      'align-items': 'center',
      'justify-content': 'space-between',
      gap: '16px',
    });
    const text = el('div');
    text.append(
      el('div', { 'font-size': '0.9em', 'font-weight': '500' }, label),
      el('div', { 'font-size': '0.78em', opacity: '0.6', 'margin-top': '2px' }, hint),
    );
    row.append(text, control);
    return row;
  };
  const settingSwitch = (label: string, key: string, initial: boolean) => {
    let on = initial;
    const button = el('button', {
      position: 'relative',
      width: '36px',
      height: '20px',
      'flex-shrink': '0',
      'border-radius': '999px',
      border: 'none',
      padding: '0',
      cursor: 'pointer',
      transition: 'background 0.15s',
    });
    button.type = 'button';
    button.setAttribute('role', 'switch');
    button.setAttribute('aria-label', label);
    const knob = el('span', {
      position: 'absolute',
      top: '2px',
      width: '16px',
      height: '16px',
      'border-radius': '50%',
      background: '#fff',
      'box-shadow': '0 1px 2px rgba(0,0,0,0.25)',
      transition: 'left 0.15s',
    });
    button.append(knob);
    const style = () => {
      button.setAttribute('aria-checked', String(on));
      button.style.background = on ? theme.linkColor : theme.borderColor;
      knob.style.left = on ? '18px' : '2px';
    };
    style();
    button.addEventListener('click', () => {
      on = !on;
      style();
      void context.settings.set(key, on).catch(() => {});
    });
    return button;
  };
  const heading = (text: string, extra: Record<string, string> = {}) =>
    el('div', { 'font-size': '0.9em', 'font-weight': '600', ...extra }, text);

  const edgeHeading = el('div');
  edgeHeading.append(
    heading('My Galaxy edge lines'),
    el(
      'div',
      { 'font-size': '0.78em', opacity: '0.6', 'margin-top': '2px' },
      'Which line types stay visible in the resting sky. Selecting a star always reveals its own connections. Applies to YOUR galaxy, the next time it is opened.',
    ),
  );
  const resetHeading = heading('Reset', { 'margin-top': '8px' });
  const resetButton = el('button', {
    width: '32px',
    height: '32px',
    'border-radius': '8px',
    border: `1px solid ${theme.borderColor}`,
    background: 'transparent',
    color: '#dc2626',
    'flex-shrink': '0',
    cursor: 'pointer',
    display: 'inline-flex',
    'align-items': 'center',
    'justify-content': 'center',
    transition: 'background 0.15s, border-color 0.15s',
  });
  resetButton.type = 'button';
  resetButton.title = 'Reset library…';
  resetButton.setAttribute('aria-label', 'Reset library…');
  resetButton.append(svgIcon(ICONS.rotateCcw, 16));
  resetButton.addEventListener('mouseenter', () => {
    resetButton.style.background = 'rgba(220,38,38,0.08)';
    resetButton.style.borderColor = '#dc2626';
  });
  resetButton.addEventListener('mouseleave', () => {
    resetButton.style.background = 'transparent';
    resetButton.style.borderColor = theme.borderColor;
  });
  resetButton.addEventListener('click', () => {
    context.commands.execute('kova.zeph.resetLibrary').catch((err: unknown) => console.error('Zeph reset failed', err));
  });
  panel.append(
    edgeHeading,
    resetHeading,
    settingRow(
      'Reset library',
      'Factory state: uncharts every folder and clears the index, tags and links. Your notes can stay on disk or go to the system Recycle Bin — you choose in the next step.',
      resetButton,
    ),
  );
  container.append(panel);

  void readDeepSpace(context).then((on) => {
    panel.prepend(
      settingRow(
        'Deep space in My Galaxy',
        'Night-sky look: glowing stars on deep space, stardust and a slow drift. Off follows the app theme (paper look). Applies to YOUR galaxy (not the author galaxies you browse in Discover), the next time it is opened.',
        settingSwitch('Deep space in My Galaxy', 'galaxy.deepSpace', on),
      ),
    );
  });
  void readGalaxyEdgeTypes(context).then((types) => {
    const rows = galaxyEdgeFamilies.map((family) =>
      settingRow(family.label, family.hint, settingSwitch(family.label, edgeKey(family.key), types[family.key])),
    );
    resetHeading.before(...rows);
  });

  return () => panel.remove();
}
