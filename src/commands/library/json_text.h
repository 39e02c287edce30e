#pragma once
// JSON as the library commands write it: compact, object members in ascending byte order
// (nlohmann::json keeps them so), the minimal string escaping, UTF-8 unchanged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/library/fallible.h"

namespace kova::library {

std::string compact_text(const nlohmann::json& value);

// For a text of the value: its replacement, or nothing to write it as it is.
using TextRewrite = std::function<std::optional<std::string>(const std::string& text)>;

// compact_text of the value with `rewrite` applied to every text (member names excepted),
// written straight from the value: only rewritten texts are copied, however large the value.
std::string compact_text(const nlohmann::json& value, const TextRewrite& rewrite);

// compact_text of the object `others` with the member `key` in its place, whose value is
// already written as `key_text`; a member `key` that `others` holds is left out for it.
std::string compact_text_with_member(const nlohmann::json& others, std::string_view key, std::string_view key_text,
                                     const TextRewrite& rewrite);

// The same without rewriting: a large member written once, beside a few small ones.
std::string compact_text_with_member(const nlohmann::json& others, std::string_view key, std::string_view key_text);

// One JSON value (white space around it allowed), or the JSON reader's error text.
Fallible<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kova::library
