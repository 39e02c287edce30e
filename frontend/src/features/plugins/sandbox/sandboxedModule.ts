// The application's side of a local plugin's realm: loads its script there, activates it with the
// plugin's real context answering the calls, and ends the realm with the plugin.

import type { PluginContext } from '../../../core/plugins/pluginHost';
import type { LocalPluginStage } from '../../../core/plugins/localPluginTypes';
import { Wire, type Endpoint } from './wire';

export interface RealmHandle extends Endpoint {
  terminate(): void;
}

let startRealm: (() => RealmHandle) | null =
  typeof Worker === 'undefined'
    ? null
    : () =>
        new Worker(new URL('./pluginWorkerMain.ts', import.meta.url), {
          type: 'module',
          name: 'kova-local-plugin',
        }) as unknown as RealmHandle;

/** For tests: where the next plugins run. */
export function providePluginRealm(factory: () => RealmHandle): void {
  startRealm = factory;
}

export class PluginLoadError extends Error {
  constructor(
    readonly stage: LocalPluginStage,
    message: string,
  ) {
    super(message);
  }
}

export interface SandboxedModule {
  activate(context: PluginContext): Promise<void>;
  deactivate(): Promise<void>;
  end(): void;
}

/** The value at `path` of the context, called with `args`; only the context's own members. */
function callOnContext(context: PluginContext, path: string[], args: unknown[]): unknown {
  let holder: unknown = null;
  let value: unknown = context;
  for (const name of path) {
    const foreign = name === '__proto__' || name === 'constructor' || name === 'prototype' || name in Object.prototype;
    if (value === null || typeof value !== 'object' || foreign || !(name in value)) {
      throw new Error(`ctx.${path.join('.')} is not part of the plugin context`);
    }
    holder = value;
    value = (value as Record<string, unknown>)[name];
  }
  if (typeof value !== 'function') throw new Error(`ctx.${path.join('.')} is not a function`);
  return (value as (...a: unknown[]) => unknown).apply(holder, args);
}

/** Evaluates the script in a realm of its own; fails with the stage ("compile", "contract") that failed. */
export async function loadSandboxedModule(script: string): Promise<SandboxedModule> {
  if (!startRealm) throw new PluginLoadError('compile', 'local plugins need a worker to run in');
  const realm = startRealm();
  let context: PluginContext | null = null;
  const wire = new Wire(realm, {
    call: (path, args) => {
      if (!context) throw new Error('the plugin is not active');
      return callOnContext(context, path, args);
    },
  });
  const loaded = (await wire.request({ t: 'control', what: 'load', data: script })) as {
    stage: LocalPluginStage | null;
    message?: string;
  };
  if (loaded.stage) {
    realm.terminate();
    throw new PluginLoadError(loaded.stage, loaded.message ?? loaded.stage);
  }
  return {
    async activate(ctx) {
      context = ctx;
      await wire.request({ t: 'control', what: 'activate', data: ctx.pluginId });
    },
    async deactivate() {
      await wire.request({ t: 'control', what: 'deactivate' });
    },
    end() {
      context = null;
      realm.terminate();
    },
  };
}
