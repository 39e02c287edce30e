#pragma once
// JSON as the library commands write it: compact, object members in ascending byte order
// (nlohmann::json keeps them so), the minimal string escaping. `compact_text` of a value keeps
// UTF-8 as it is (files, requests); the writers below, which write the replies, escape every
// character past ASCII, which the web view carries several times faster.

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

// The value's text with `rewrite` applied to every text (member names excepted), in ASCII,
// written straight from the value: only rewritten texts are copied, however large the value.
std::string compact_text(const nlohmann::json& value, const TextRewrite& rewrite);

// The text of the object `others`, in ASCII, with the member `key` in its place, whose value
// is already written as `key_text`; a member `key` that `others` holds is left out for it.
std::string compact_text_with_member(const nlohmann::json& others, std::string_view key, std::string_view key_text,
                                     const TextRewrite& rewrite);

// compact_text of the value in ASCII, as the writers above give it without rewriting.
std::string ascii_compact_text(const nlohmann::json& value);

// The same without rewriting: a large member written once, beside a few small ones.
std::string compact_text_with_member(const nlohmann::json& others, std::string_view key, std::string_view key_text);

// One JSON value (white space around it allowed), or the JSON reader's error text.
Fallible<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kova::library
