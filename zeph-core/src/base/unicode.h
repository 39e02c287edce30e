// UTF-8 texts as sequences of Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeph {

bool is_valid_utf8(std::string_view text);

// Decodes the scalar value at `pos` and advances `pos`; invalid bytes give U+FFFD, one byte each.
char32_t next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t cp);

std::size_t count_chars(std::string_view text);

// The first `max_chars` scalar values of a valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

bool is_unicode_space(char32_t cp);

// Alphabetic or numeric (any script).
bool is_alphanumeric(char32_t cp);

std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

// Full Unicode lower-casing (final sigma included), no locale tailoring.
std::string to_lower_full(std::string_view text);

// Invalid bytes replaced by U+FFFD.
std::string to_valid_utf8_lossy(std::string_view bytes);

}  // namespace zeph
