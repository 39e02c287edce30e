#pragma once
// Sending a named event with a JSON payload to every listener of the page.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {
class App;
}

namespace kova::commands {

using EmitJson = std::function<void(std::string_view name, const nlohmann::json& payload)>;

// Event names hold only letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

// Returns false, sending nothing, for a name that breaks the rule above.
bool emit_json_event(shell::App& app, std::string_view name, const nlohmann::json& payload);

// An EmitJson that sends through `app`, failures ignored.
EmitJson emitter_for(shell::App& app);

}  // namespace kova::commands
