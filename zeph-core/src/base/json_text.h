// The engine's JSON conventions: objects keep keys in ascending byte order (nlohmann::json's
// std::map), written compact; floats always show a fraction or an exponent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zeph {

using Json = nlohmann::json;

// The object when `text` is exactly one JSON value (white space around it allowed), nested at
// most 127 deep, and that value is an object; otherwise an empty object. Never fails.
Json parse_json_object(std::string_view text);

// Compact JSON text; throws nlohmann::json::exception only for texts that are not UTF-8.
std::string compact_json(const Json& value);

// A JSON string gives its content; any other value its compact JSON text.
std::string value_text(const Json& value);

// Decimal floating-point text as the engine reads numbers: optional sign, digits with at most
// one point, optional exponent, or inf / infinity / nan in any case. Locale-independent.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace zeph
