import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { cjkVariantGroups } from './vite-plugins/cjkVariantGroups.ts';
import { scopedUtilities } from './vite-plugins/scopedUtilities.ts';
import { workerBuilds } from './vite-plugins/workerBuilds.ts';

// A script of ASCII text only is kept one byte per character by the web view, which parses it faster.
const asciiOutput = { charset: 'ascii' } as const;

// The page runs under a CSP without 'unsafe-inline' for scripts, so the build
// must not emit inline scripts (the module-preload polyfill would be one).
export default defineConfig({
  base: '/',
  // Utility rules for the class lists; the build puts them in the style sheet file.
  plugins: [react(), tailwindcss(), cjkVariantGroups(), scopedUtilities()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rolldownOptions: { output: asciiOutput },
  },
  // The rendering workers load the pipeline's libraries as chunks of their own.
  worker: { format: 'es', plugins: () => [workerBuilds()], rolldownOptions: { output: asciiOutput } },
  test: {
    // Limits that only a hang reaches: on a loaded two-core machine one rendering test takes tens of
    // seconds, and loading the pipeline's libraries in a hook as long. A test's own waits (see
    // src/test/patientWaits.ts) give up before these, with their own message.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    setupFiles: ['src/test/patientWaits.ts'],
    // Logic runs under Node; components (*.test.tsx) in a DOM with one shared set-up.
    projects: [
      {
        extends: true,
        test: { name: 'unit', include: ['src/**/*.test.ts', 'vite-plugins/**/*.test.ts'], environment: 'node' },
      },
      {
        extends: true,
        test: {
          name: 'components',
          include: ['src/**/*.test.tsx'],
          environment: 'happy-dom',
          setupFiles: ['src/test/componentSetup.ts'],
        },
      },
    ],
  },
});
