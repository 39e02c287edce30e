#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace shell {
// Scripts the shell injects before any page script runs.
// The event bridge of the app origin's top frame: listen / unlisten / deliver; it also turns
// command replies that arrive as JSON text back into values (see encode_reply), and sends each
// command message as its JSON text.
std::string event_bridge_script();
// Every other frame or origin loses the command channel.
std::string channel_guard_script(const std::string& app_origin);

// The member of the reply object that carries a value as JSON text.
inline constexpr const char* kReplyJsonKey = "json";

// How a command's answer crosses to the page. A text goes as itself (valid UTF-8); every other
// value goes as its compact JSON text, in ASCII, inside {json: text}, parsed once by the page's
// bridge: the web view's own conversion of objects is slow for large values and loses their key
// order, and it carries a text with characters past ASCII two to three times slower.
struct ReplyPayload {
  bool json_text = false;  // `text` is JSON text to send wrapped, else the reply text itself
  std::string text;
};
ReplyPayload encode_reply(nlohmann::ordered_json value);
}  // namespace shell
