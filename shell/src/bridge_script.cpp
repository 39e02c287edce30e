#include "bridge_script.h"

#include "text/utf8.h"

namespace shell {

std::string event_bridge_script() {
  return "(() => {\n  const replyKey = " + nlohmann::json(kReplyJsonKey).dump() + ";\n" + R"JS(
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

  // Messages leave as their JSON text: the web view copies one string far faster than it
  // converts a large object (thousands of paths). Replies other than texts arrive as
  // {json: text}; the page sees the value, parsed once.
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kova;
  const handlerType = handler && Object.getPrototypeOf(handler);
  const post = handlerType && handlerType.postMessage;
  if (typeof post !== 'function') return;
  const decode = (reply) =>
    reply !== null && typeof reply === 'object' && typeof reply[replyKey] === 'string' ? JSON.parse(reply[replyKey]) : reply;
  Object.defineProperty(handlerType, 'postMessage', {
    value: function postMessage(message) {
      let text;
      try {
        text = JSON.stringify(message) ?? 'null';
      } catch (err) {
        return Promise.reject(err);
      }
      return post.call(this, text).then(decode);
    },
    writable: false,
    configurable: false,
  });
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

namespace shell {

// JSON text goes in ASCII: the web view carries a text holding any other character as 16-bit
// text, two to three times slower (a listing of folders with accented names). A text reply goes
// as itself: escaped, a document would cost more to write and parse than it saves.
ReplyPayload encode_reply(nlohmann::ordered_json value) {
  constexpr bool kAscii = true;
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    if (!kova::text::is_valid_utf8(text)) return {false, kova::text::lossy_utf8(text)};
    return {false, std::move(text)};
  }
  return {true, value.dump(-1, ' ', kAscii, nlohmann::ordered_json::error_handler_t::replace)};
}

}  // namespace shell
