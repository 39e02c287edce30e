// The built-in plugins, in their registration order. Each feature registers
// its own when the app loads it; the plugin host activates them at start-up.

import type { PluginDefinition } from './pluginHost';

const registered: PluginDefinition[] = [];

export function registerBuiltinPlugin(plugin: PluginDefinition): void {
  if (registered.some((p) => p.id === plugin.id)) throw new Error(`built-in plugin "${plugin.id}" is registered twice`);
  registered.push(plugin);
}

export function builtinPlugins(): readonly PluginDefinition[] {
  return registered;
}
