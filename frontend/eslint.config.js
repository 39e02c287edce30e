// Lint rules of the front end. The floors only depend downward: `core` is the
// bottom floor; `render` imports only `core`; `frame` imports `core` and
// `render`; features import `core`, `render` and each other but never the
// frame; only `app` (the composition) and the entry script import everything.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const floorsAbove = (...floors) => ({
  'no-restricted-imports': [
    'error',
    {
      patterns: [
        {
          regex: `(^|/)(${floors.join('|')})(/|$)`,
          message: `This floor may not import from ${floors.join(', ')}: reach it through the registries, host services or seams.`,
        },
      ],
    },
  ],
});

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // The classic hook rules; the compiler-oriented ones judge style this code does not follow.
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  { files: ['src/core/**'], rules: floorsAbove('render', 'frame', 'features', 'app') },
  { files: ['src/render/**'], rules: floorsAbove('frame', 'features', 'app') },
  { files: ['src/frame/**'], rules: floorsAbove('features', 'app') },
  { files: ['src/features/**'], rules: floorsAbove('frame', 'app') },
);
