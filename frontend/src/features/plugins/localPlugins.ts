// Local plugins: one folder per plugin under ".kova/plugins" in the library
// folder, each with "manifest.json" and a CommonJS script. A plugin is
// registered disabled and its script is evaluated only on its first
// activation, in a realm of its own (sandbox/); every failure becomes a listed
// error with a hint to fix it.

import type { PluginDefinition } from '../../core/plugins/pluginHost';
import type { DirEntryInfo } from '../../core/channel/commandTypes';
import { compareVersions, type LocalPluginError, type LocalPluginStage } from '../../core/plugins/localPluginTypes';
import { loadSandboxedModule, PluginLoadError, type SandboxedModule } from './sandbox/sandboxedModule';

export { compareVersions };

export interface LocalPluginManifest {
  id: string;
  name: string;
  version: string;
  entry?: string;
  minAppVersion?: string;
  description?: string;
  badge?: string;
}

export interface LocalPluginEnvironment {
  zephFolder(): string | null;
  appVersion(): Promise<string>;
  listDir(path: string): Promise<DirEntryInfo[]>;
  readFile(path: string): Promise<string>;
  trashPath(path: string): Promise<unknown>;
  host: {
    register(definition: PluginDefinition): void;
    unregister(id: string): void;
    activateEnabled(): Promise<void>;
  };
}

const HINTS: Record<LocalPluginStage, string> = {
  manifest:
    'manifest.json needs the text fields id, name and version; id must equal the folder name and must not begin with "kova." (reserved for built-ins).',
  entry: 'The entry file (default main.js, or manifest.entry) must exist next to manifest.json.',
  compile:
    'The plugin code must be a CommonJS module that assigns an object with activate(ctx) to module.exports. import and export statements cannot run here: bundle the plugin into one main.js in that form, or write it to use nothing but the ctx parameter.',
  contract:
    'module.exports.activate must be a function: `module.exports = { activate(ctx) {...}, deactivate() {...} }` (deactivate optional).',
};

export function pluginError(id: string, stage: LocalPluginStage, path: string, err: unknown): LocalPluginError {
  const message = err instanceof Error ? err.message : String(err);
  const stack = err instanceof Error && err.stack ? `\n${err.stack}` : '';
  return {
    id,
    stage,
    message: `${stage}: ${message}`,
    detail: [
      `Plugin '${id}' failed to load (stage: ${stage}).`,
      `Path: ${path}`,
      `Error: ${message}${stack}`,
      `Fix: ${HINTS[stage]}`,
    ].join('\n'),
  };
}

const filled = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

export function validateManifest(value: unknown, folder: string): LocalPluginManifest {
  if (!value || typeof value !== 'object' || Array.isArray(value))
    throw new Error('manifest.json must be a JSON object');
  const manifest = value as Record<string, unknown>;
  for (const key of ['id', 'name', 'version']) {
    if (!filled(manifest[key])) throw new Error(`manifest.${key} is required (non-empty string)`);
  }
  const id = manifest.id as string;
  if (id !== folder) throw new Error(`manifest.id '${id}' must equal the folder name '${folder}'`);
  if (id.startsWith('kova.')) throw new Error("manifest.id must not start with 'kova.' (reserved for built-ins)");
  return manifest as unknown as LocalPluginManifest;
}

/** The entry's path inside the plugin folder, or null when it would leave it. */
export function entryPathInside(folder: string, entry: string): string | null {
  if (entry.startsWith('/') || entry.startsWith('\\') || /^[A-Za-z]:/.test(entry)) return null;
  const parts: string[] = [];
  for (const part of entry.split(/[\\/]+/)) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.length === 0) return null;
      parts.pop();
    } else parts.push(part);
  }
  return parts.length > 0 ? `${folder}/${parts.join('/')}` : null;
}

export function createLocalPlugins(env: LocalPluginEnvironment) {
  let errors: LocalPluginError[] = [];
  let loadedIds: string[] = [];
  const listeners = new Set<() => void>();
  const publish = () => listeners.forEach((listener) => listener());

  const pluginsFolder = () => {
    const folder = env.zephFolder();
    return folder ? `${folder}/.kova/plugins` : null;
  };

  function definitionFor(manifest: LocalPluginManifest, entryPath: string, script: string): PluginDefinition {
    let module: SandboxedModule | null = null;
    const fail = (stage: LocalPluginStage, err: unknown) => {
      errors = [...errors, pluginError(manifest.id, stage, entryPath, err)];
      publish();
      return err instanceof Error ? err : new Error(String(err));
    };
    return {
      id: manifest.id,
      name: manifest.name,
      version: manifest.version,
      description: manifest.description,
      badge: manifest.badge,
      source: 'local',
      defaultEnabled: false,
      async activate(context) {
        if (!module) {
          try {
            module = await loadSandboxedModule(script);
          } catch (err) {
            throw fail(err instanceof PluginLoadError ? err.stage : 'compile', err);
          }
        }
        await module.activate(context);
      },
      deactivate() {
        void module?.deactivate().catch(() => undefined);
      },
    };
  }

  async function loadLocalPlugins(): Promise<{ loaded: string[]; errors: LocalPluginError[] }> {
    const found: LocalPluginError[] = [];
    const loaded: string[] = [];
    const root = pluginsFolder();
    let listing: DirEntryInfo[] = [];
    if (root) {
      try {
        listing = await env.listDir(root);
      } catch {
        listing = [];
      }
    }
    const appVersion = root ? await env.appVersion().catch(() => null) : null;
    for (const entry of listing) {
      if (!entry.is_dir || entry.name.startsWith('.')) continue;
      const folder = `${root}/${entry.name}`;
      const manifestPath = `${folder}/manifest.json`;
      let manifest: LocalPluginManifest;
      try {
        manifest = validateManifest(JSON.parse(await env.readFile(manifestPath)), entry.name);
      } catch (err) {
        found.push(pluginError(entry.name, 'manifest', manifestPath, err));
        continue;
      }
      if (manifest.minAppVersion && appVersion && compareVersions(appVersion, manifest.minAppVersion) < 0) {
        const message = `requires app ≥ ${manifest.minAppVersion}, this is ${appVersion} — update Kova MD`;
        found.push(pluginError(entry.name, 'manifest', manifestPath, new Error(message)));
        continue;
      }
      const entryName = filled(manifest.entry) ? manifest.entry : 'main.js';
      const entryPath = entryPathInside(folder, entryName);
      if (!entryPath) {
        const shown = `${folder}/${entryName}`;
        found.push(
          pluginError(entry.name, 'entry', shown, new Error(`entry '${entryName}' lies outside the plugin folder`)),
        );
        continue;
      }
      let script: string;
      try {
        script = await env.readFile(entryPath);
      } catch (err) {
        found.push(pluginError(entry.name, 'entry', entryPath, err));
        continue;
      }
      env.host.register(definitionFor(manifest, entryPath, script));
      loaded.push(manifest.id);
    }
    errors = found;
    loadedIds = loaded;
    publish();
    return { loaded, errors: found };
  }

  async function reloadLocalPlugins() {
    for (const id of loadedIds) env.host.unregister(id);
    const result = await loadLocalPlugins();
    await env.host.activateEnabled();
    return result;
  }

  async function uninstallLocalPlugin(id: string): Promise<void> {
    const root = pluginsFolder();
    if (!root) throw new Error('plugins folder is not configured');
    if (!loadedIds.includes(id)) throw new Error(`'${id}' is not a loaded local plugin`);
    env.host.unregister(id);
    await env.trashPath(`${root}/${id}`);
    await loadLocalPlugins();
  }

  return {
    loadLocalPlugins,
    reloadLocalPlugins,
    uninstallLocalPlugin,
    pluginsFolder,
    localPlugins: {
      subscribe(listener: () => void) {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
      getErrors: () => errors,
      getLoadedIds: () => loadedIds,
    },
  };
}

export type LocalPlugins = ReturnType<typeof createLocalPlugins>;
