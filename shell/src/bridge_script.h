#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace shell {
// Scripts the shell injects before any page script runs.

// The world in which the command channel's handler lives. Page scripts of no frame can reach
// it; only channel_world_script runs there, and only in the app origin's top frame.
inline constexpr const char* kChannelWorld = "kova-channel";

// The channel's end in that world: takes the calls of the page's bridge and hands back replies.
std::string channel_world_script(const std::string& app_origin);
// The bridge of the app origin's top frame in the page's world: the event bridge (listen /
// unlisten / deliver) and window.webkit.messageHandlers.kova.postMessage, which sends each
// command message as its JSON text to the channel's world and turns replies that arrive as JSON
// text back into values (see encode_reply).
std::string event_bridge_script(const std::string& app_origin);
// Every other frame or origin loses whatever the page's world has of the command channel.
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
