#pragma once
// Byte-level helpers for UTF-8 text: validity, character boundaries, white space.

#include <cstddef>
#include <string_view>

namespace kova::utf8 {

bool is_valid(std::string_view text);

// True when byte `at` of valid UTF-8 text begins a character (or is the end).
bool starts_character(std::string_view text, std::size_t at);

// Number of characters (Unicode scalar values) of valid UTF-8 text.
std::size_t character_count(std::string_view text);

// The first `count` characters of valid UTF-8 text (all of it when shorter).
std::string_view first_characters(std::string_view text, std::size_t count);

// The text without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace kova::utf8
