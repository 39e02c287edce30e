/*
 * Builds a command body's answer: a JSON value, or an error text with null.
 */
#include "command_api/command_api.h"

namespace kova {

shell::Answer ok(nlohmann::ordered_json value) { return {true, std::move(value), {}}; }
shell::Answer fail(std::string message) { return {false, nullptr, std::move(message)}; }

}  // namespace kova
