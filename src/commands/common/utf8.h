#pragma once
// UTF-8 checks and repairs for bytes that come from the disk.

#include <string>
#include <string_view>

namespace kova::commands {

bool is_valid_utf8(std::string_view bytes);

// Each ill-formed sequence becomes U+FFFD, as the standard's "maximal subpart" rule says.
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of one scalar value (surrogates and values past U+10FFFF as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// Removes trailing characters with the Unicode White_Space property; expects valid UTF-8.
std::string_view trim_trailing_white_space(std::string_view text);

// Removes White_Space characters at both ends; expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The full Unicode lower-case form (final sigma included); expects valid UTF-8.
std::string unicode_lower(std::string_view text);

}  // namespace kova::commands
