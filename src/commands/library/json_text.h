#pragma once
// JSON as the library commands write it: compact, object members in ascending byte order
// (nlohmann::json keeps them so), the minimal string escaping, UTF-8 unchanged.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/library/fallible.h"

namespace kova::library {

std::string compact_text(const nlohmann::json& value);

// One JSON value (white space around it allowed), or the JSON reader's error text.
Fallible<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kova::library
