// What runs beside a local plugin's code, in a realm of its own (a worker): the plugin is given
// `module`, `exports` and, in activate, a stand-in for its PluginContext whose every call goes to
// the application through the channel and answers with a promise.

import { Wire, type Endpoint } from './wire';

interface PluginModule {
  activate?: (context: unknown) => unknown;
  deactivate?: () => unknown;
  default?: unknown;
}

function exportedModule(exported: unknown): PluginModule | null {
  const value = exported as PluginModule | null;
  const candidate =
    value && typeof value.activate === 'function'
      ? value
      : value && value.default && typeof value.default === 'object'
        ? (value.default as PluginModule)
        : value;
  return candidate && typeof candidate.activate === 'function' ? candidate : null;
}

/** The stand-in for the context: any path of names, called, is a call of the application's context. */
function contextStandIn(wire: Wire, pluginId: string, path: string[] = []): unknown {
  const target = () => undefined;
  return new Proxy(target, {
    get(_, name) {
      if (typeof name !== 'string' || name === 'then') return undefined;
      if (path.length === 0 && name === 'pluginId') return pluginId;
      return contextStandIn(wire, pluginId, [...path, name]);
    },
    apply(_, __, args: unknown[]) {
      return wire.request({ t: 'call', path, args: args.map((a) => wire.encode(a)) });
    },
  });
}

/** Serves one plugin over `end`: "load" evaluates its script, then "activate" and "deactivate". */
export function startPluginRealm(end: Endpoint): void {
  let plugin: PluginModule | null = null;
  const wire: Wire = new Wire(end, {
    control(what, data) {
      if (what === 'load') {
        const module = { exports: {} as Record<string, unknown> };
        try {
          new Function('module', 'exports', String(data))(module, module.exports);
        } catch (error) {
          return { stage: 'compile', message: error instanceof Error ? error.message : String(error) };
        }
        plugin = exportedModule(module.exports);
        return plugin ? { stage: null } : { stage: 'contract', message: 'module.exports.activate is not a function' };
      }
      if (what === 'activate') return plugin?.activate?.(contextStandIn(wire, String(data)));
      if (what === 'deactivate') return plugin?.deactivate?.();
      return undefined;
    },
  });
}
