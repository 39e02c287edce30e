// The settings that commands may read and change, each with its check, and
// the two commands over them.

import type { Command } from '../../core/registries/registries';
import type { AppState } from '../../core/store/appStore';
import { argsOf, store, text } from './commandSupport';

type Setter = (value: unknown) => string;

const choice =
  (key: 'theme' | 'defaultDocMode', values: readonly string[], apply: (s: AppState, v: never) => void): Setter =>
  (value) => {
    if (typeof value !== 'string' || !values.includes(value)) {
      throw new Error(`value must be ${values.map((v) => `'${v}'`).join(' or ')}`);
    }
    apply(store(), value as never);
    return String(store()[key]);
  };

const BOOLEAN_KEYS = [
  'showWordCount',
  'showTokenCount',
  'showReadingTime',
  'showFileTree',
  'showOpenableDocs',
  'showAllFiles',
  'showHomeDiscover',
  'starMap3d',
] as const;
const EDITING_KEYS = [
  'readingHighlight',
  'formatAsYouType',
  'showFormatBubble',
  'showBlockHandle',
  'showEditIndicator',
] as const;
type BooleanKey = (typeof BOOLEAN_KEYS)[number] | (typeof EDITING_KEYS)[number];

const boolean =
  (key: BooleanKey): Setter =>
  (value) => {
    if (typeof value !== 'boolean') throw new Error('value must be a boolean');
    const setter = `set${key[0].toUpperCase()}${key.slice(1)}` as keyof AppState;
    (store()[setter] as (v: boolean) => void)(value);
    return String(store()[key]);
  };

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** In the order the listing shows them. */
export const SETTABLE_SETTINGS: [string, Setter][] = [
  ['theme', choice('theme', ['light', 'dark'], (s, v) => s.setTheme(v))],
  [
    'fontSize',
    (value) => {
      if (!finite(value)) throw new Error('value must be a number (12–28)');
      store().setFontSize(Math.min(28, Math.max(12, Math.round(value))));
      return String(store().fontSize);
    },
  ],
  ['defaultDocMode', choice('defaultDocMode', ['read', 'edit'], (s, v) => s.setDefaultDocMode(v))],
  ...BOOLEAN_KEYS.map((key): [string, Setter] => [key, boolean(key)]),
  [
    'darkInk',
    (value) => {
      if (!finite(value)) throw new Error('value must be a number 0–100');
      store().setDarkInk(value);
      return String(store().darkInk);
    },
  ],
  ...EDITING_KEYS.map((key): [string, Setter] => [key, boolean(key)]),
];

const SETTERS = new Map(SETTABLE_SETTINGS);
const KEYS = SETTABLE_SETTINGS.map(([key]) => key);

function knownKey(key: string): string {
  if (!SETTERS.has(key)) throw new Error(`unknown setting '${key}' — valid: ${KEYS.join(', ')}`);
  return key;
}

const valueOf = (key: string) => store()[key as keyof AppState];

export function settingsCommands(): Command[] {
  return [
    {
      id: 'kova.core.getSetting',
      title: 'Settings: Get Value',
      access: 'read',
      params: '{key?}',
      run(args) {
        const key = text(argsOf(args).key);
        if (key) return JSON.stringify({ [knownKey(key)]: valueOf(key) });
        return JSON.stringify(Object.fromEntries(KEYS.map((k) => [k, valueOf(k)])), null, 1);
      },
    },
    {
      id: 'kova.core.setSetting',
      title: 'Settings: Set Value',
      access: 'write-meta',
      params: `{key, value}  keys: ${KEYS.join(', ')}`,
      run(args) {
        const key = text(argsOf(args).key);
        if (!key) throw new Error('setSetting requires {key, value}');
        const reply = SETTERS.get(knownKey(key))!(argsOf(args).value);
        return `${key} = ${reply}`;
      },
    },
  ];
}
