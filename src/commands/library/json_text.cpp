#include "commands/library/json_text.h"

namespace kova::library {

std::string compact_text(const nlohmann::json& value) {
  // Texts from file names may carry stray bytes; they become U+FFFD rather than fail.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Fallible<nlohmann::json> parse_json_text(std::string_view text) {
  try {
    return Fallible<nlohmann::json>::good(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& fault) {
    return Fallible<nlohmann::json>::bad(fault.what());
  }
}

}  // namespace kova::library
