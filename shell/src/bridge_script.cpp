#include "bridge_script.h"

#include <nlohmann/json.hpp>

namespace shell {

std::string event_bridge_script() {
  return R"JS((() => {
  if (window.top !== window || window.__kovaBridge) return;
  const listeners = new Map();
  let nextId = 1;
  const bridge = Object.freeze({
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event: String(event), handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    deliver(event, payload) {
      for (const { event: name, handler } of [...listeners.values()]) {
        if (name !== event) continue;
        try {
          handler(payload);
        } catch (err) {
          console.error('[event] listener of ' + event + ' failed', err);
        }
      }
    },
  });
  Object.defineProperty(window, '__kovaBridge', { value: bridge, writable: false, configurable: false });
})();)JS";
}

std::string channel_guard_script(const std::string& app_origin) {
  return "(() => {\n  const appOrigin = " + nlohmann::json(app_origin).dump() + ";\n" + R"JS(
  if (window.top === window && window.location.origin === appOrigin) return;
  // Only the app's own top frame may reach the back end. The namespace object itself
  // cannot be removed, so strip the handlers accessor from it and from its prototype.
  const ns = window.webkit;
  if (!ns) return;
  for (let o = ns; o && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
    try { delete o.messageHandlers; } catch (_) {}
  }
  try {
    Object.defineProperty(ns, 'messageHandlers', { value: undefined, writable: false, configurable: false });
  } catch (_) {}
})();)JS";
}

}  // namespace shell
