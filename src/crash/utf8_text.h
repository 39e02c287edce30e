#pragma once
// Character boundaries of valid UTF-8 text; validity and white space are in
// commands/common/utf8.h.

#include <cstddef>
#include <string_view>

namespace kova::utf8 {

// True when byte `at` of valid UTF-8 text begins a character (or is the end).
bool starts_character(std::string_view text, std::size_t at);

// Number of characters (Unicode scalar values) of valid UTF-8 text.
std::size_t character_count(std::string_view text);

// The first `count` characters of valid UTF-8 text (all of it when shorter).
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace kova::utf8
