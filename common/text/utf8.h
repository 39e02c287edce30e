#pragma once
// UTF-8 text for the engine and the program: validity, repair, scalar values, character
// boundaries, Unicode white space and lower-casing. Pure functions, callable from any thread.
//
// Ill-formed input is handled one way everywhere: each maximal subpart of an ill-formed
// sequence counts as one U+FFFD, and a surrogate or a value past U+10FFFF is never written
// as UTF-8 bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova::text {

inline constexpr char32_t kReplacement = 0xFFFD;

bool is_valid_utf8(std::string_view bytes);

// Each ill-formed sequence becomes U+FFFD, as the standard's "maximal subpart" rule says.
std::string lossy_utf8(std::string_view bytes);

// Decodes the scalar value at `pos` and advances `pos` past it; an ill-formed sequence gives
// U+FFFD and advances past its maximal subpart.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of one scalar value (surrogates and values past U+10FFFF as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// True when byte `at` of valid UTF-8 text begins a character (or is the end).
bool starts_character(std::string_view text, std::size_t at);

// Number of characters (Unicode scalar values) of valid UTF-8 text.
std::size_t character_count(std::string_view text);

// The first `count` characters of valid UTF-8 text (all of it when shorter).
std::string_view first_characters(std::string_view text, std::size_t count);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Alphabetic or numeric, in any script.
bool is_alphanumeric(char32_t code_point);

// Removes White_Space characters at both ends, or at the end only.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

// A-Z to a-z, every other byte as it is: for protocol names (hosts, headers, charsets).
std::string ascii_lower(std::string_view text);

// The full Unicode lower-case form (final sigma included), without language tailoring;
// ill-formed input is repaired first.
std::string unicode_lower(std::string_view text);

}  // namespace kova::text
