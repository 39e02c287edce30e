#pragma once
// The library commands that end in one engine reply: each builds its request, picks its
// library, reaches the bridge (on the blocking pool where the command table says so) and
// answers the reply text as a JSON string.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_api/command_api.h"
#include "commands/library/fallible.h"

namespace kova::library {

// What a command hands the bridge.
struct BridgeCall {
  std::string library_id;
  std::string op;
  std::optional<std::string> request;
};
using Bridge = std::function<Fallible<std::string>(const BridgeCall&)>;

// The built-in road: zeph_bridge with the engine's entry point.
const Bridge& engine_bridge();

// The body of one engine command of the command table ("zeph_roots", "zeph_persist_meta",
// ...); throws std::invalid_argument for any other name.
Body engine_command_body(std::string_view command, Bridge bridge = engine_bridge());

// The names engine_command_body accepts.
std::vector<std::string_view> engine_command_names();

// Runs blocking work whose failure the user must see as "zeph {word} task failed: {e}".
shell::Answer run_task(std::string_view word, const std::function<shell::Answer()>& work);

// The bridge's reply text as a JSON string, or its error text.
shell::Answer bridge_answer(Fallible<std::string> reply);

}  // namespace kova::library
