// JSON texts from outside the program (sockets, files, HTTP replies, page messages) read with a
// nesting limit, so a deeply nested text is refused before it can exhaust the stack.
// Pure functions: any thread may call them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kova {

// Deep enough for any document the program writes; far below what exhausts a stack.
inline constexpr std::size_t kJsonMaxDepth = 128;

// The value when `text` is exactly one JSON value nested at most `max_depth` arrays and objects
// deep; otherwise nullopt, with the reason in `error` when given. Never throws.
std::optional<nlohmann::json> parse_json_limited(std::string_view text, std::size_t max_depth = kJsonMaxDepth,
                                                 std::string* error = nullptr);

// The same, keeping the keys of objects in the order they were written.
std::optional<nlohmann::ordered_json> parse_ordered_json_limited(std::string_view text,
                                                                 std::size_t max_depth = kJsonMaxDepth,
                                                                 std::string* error = nullptr);

}  // namespace kova
