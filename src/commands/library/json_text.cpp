#include "commands/library/json_text.h"

#include "json/limited_json.h"

namespace kova::library {

std::string compact_text(const nlohmann::json& value) {
  // Texts from file names may carry stray bytes; they become U+FFFD rather than fail.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Fallible<nlohmann::json> parse_json_text(std::string_view text) {
  std::string fault;
  if (auto value = parse_json_limited(text, kJsonMaxDepth, &fault)) return Fallible<nlohmann::json>::good(*value);
  return Fallible<nlohmann::json>::bad(fault);
}

}  // namespace kova::library
