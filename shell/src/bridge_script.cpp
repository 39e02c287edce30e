/*
 * Produces the injected scripts that link page and back end, and encodes the replies they carry. A
 * page call becomes a DOM event, which the channel's world takes and posts to the native handler;
 * the answer returns as another event and settles the caller's promise. Both sides share the event
 * names and the numbered ids that pair a reply with its call. The guard script strips the channel
 * from the frames that get no bridge.
 */
#include "bridge_script.h"

#include "text/utf8.h"

namespace shell {

namespace {

// The events that carry calls and replies between the page's world and the channel's world.
// Their details are texts: "<id>\n<message JSON>" for a call, "<id>\n<kind>\n<payload>" for a
// reply, kind "v" (a text value), "j" (JSON text) or "e" (an error message).
constexpr const char* kCallEvent = "kova-channel-call";
constexpr const char* kReplyEvent = "kova-channel-reply";
constexpr const char* kReadyEvent = "kova-channel-ready";

// Both worlds' scripts start with these lines, so their names cannot drift apart. Dumping each
// value as JSON makes it a correctly quoted JavaScript literal.
std::string script_constants(const std::string& app_origin) {
  using nlohmann::json;
  return "  const appOrigin = " + json(app_origin).dump() + ";\n  const callEvent = " + json(kCallEvent).dump() +
         ";\n  const replyEvent = " + json(kReplyEvent).dump() + ";\n  const readyEvent = " + json(kReadyEvent).dump() +
         ";\n  const replyKey = " + json(kReplyJsonKey).dump() + ";\n";
}

}  // namespace

// A call "7\n{...}" is cut at its first newline: id "7" stays here and the rest goes to the
// handler. A text reply returns as "7\nv\n<text>", a wrapped one as kind "j" with its JSON text,
// and anything else is stringified first. The ready event must come last: it makes the page send
// its waiting calls again, and the listener has to be in place by then.
std::string channel_world_script(const std::string& app_origin) {
  return "(() => {\n" + script_constants(app_origin) + R"JS(
  if (window.top !== window || window.location.origin !== appOrigin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kova;
  if (!handler) return;
  const answer = (id, kind, payload) =>
    document.dispatchEvent(new CustomEvent(replyEvent, { detail: id + '\n' + kind + '\n' + payload }));
  document.addEventListener(callEvent, (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    event.preventDefault();  // tells the caller that the call was taken
    const cut = detail.indexOf('\n');
    const id = detail.slice(0, cut);
    handler.postMessage(detail.slice(cut + 1)).then(
      (reply) => {
        if (typeof reply === 'string') answer(id, 'v', reply);
        else if (reply !== null && typeof reply === 'object' && typeof reply[replyKey] === 'string')
          answer(id, 'j', reply[replyKey]);
        else answer(id, 'j', JSON.stringify(reply ?? null));
      },
      (err) => answer(id, 'e', err && typeof err.message === 'string' ? err.message : String(err)),
    );
  });
  document.dispatchEvent(new CustomEvent(readyEvent));
})();)JS";
}

// Each call is stored in pending before it is sent. dispatchEvent returns false once the channel
// has called preventDefault, so send is true only for a call that was taken; others wait for the
// ready event. The two scripts may therefore start in either order. A reply is cut at its first
// two newlines only, so its payload may contain more. Its pending entry is removed first, so a
// second reply with that id is ignored.
std::string event_bridge_script(const std::string& app_origin) {
  // deliver walks a copy of the listeners, so a handler may add or remove some while it runs, and
  // one that throws is logged without stopping the others. A message that cannot be stringified,
  // such as a circular object, rejects its promise without being sent.
  return "(() => {\n" + script_constants(app_origin) + R"JS(
  if (window.top !== window || window.location.origin !== appOrigin || window.__kovaBridge) return;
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

  // The command channel lives in a world of its own, which exists only in this frame; calls and
  // replies reach it as events on this document. Messages leave as their JSON text: the web view
  // copies one string far faster than it converts a large object (thousands of paths).
  const pending = new Map();
  const waiting = [];  // calls made before the channel's world listens
  let nextCall = 1;
  const send = (id, text) =>
    !document.dispatchEvent(new CustomEvent(callEvent, { detail: id + '\n' + text, cancelable: true }));
  document.addEventListener(readyEvent, () => {
    for (const [id, text] of waiting.splice(0)) send(id, text);
  });
  document.addEventListener(replyEvent, (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const first = detail.indexOf('\n');
    const second = detail.indexOf('\n', first + 1);
    const id = Number(detail.slice(0, first));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const kind = detail.slice(first + 1, second);
    const payload = detail.slice(second + 1);
    if (kind === 'e') call.reject(new Error(payload));
    else if (kind === 'j') call.resolve(JSON.parse(payload));
    else call.resolve(payload);
  });
  const kova = Object.freeze({
    postMessage(message) {
      let text;
      try {
        text = JSON.stringify(message) ?? 'null';
      } catch (err) {
        return Promise.reject(err);
      }
      const id = nextCall++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        if (!send(id, text)) waiting.push([id, text]);
      });
    },
  });
  const namespace = Object.freeze({ messageHandlers: Object.freeze({ kova }) });
  Object.defineProperty(window, 'webkit', { value: namespace, writable: false, configurable: false });
})();)JS";
}

// The opening test is the reverse of the bridge's origin test, so the app's top frame keeps its
// channel. Elsewhere the accessor may sit on the object or on its prototypes, so the loop deletes
// it along the chain. The fixed undefined property then hides whatever could not be deleted and
// keeps later scripts from defining it again. Failures are swallowed so that one step cannot
// prevent the next.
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
    // The parameter is this function's own copy, so a valid text can be moved out instead of
    // copied again.
    std::string& text = value.get_ref<std::string&>();
    // Invalid bytes become U+FFFD here, as the replace handler below does for strings nested in
    // other values.
    if (!kova::text::is_valid_utf8(text)) return {false, kova::text::lossy_utf8(text)};
    return {false, std::move(text)};
  }
  return {true, value.dump(-1, ' ', kAscii, nlohmann::ordered_json::error_handler_t::replace)};
}

}  // namespace shell
