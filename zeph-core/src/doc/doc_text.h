// Reading a document's text and its id.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeph {

inline constexpr std::size_t kMaxDocChars = 262'144;

// The file a stored path names, as UTF-8, cut to its first 262,144 characters; the empty text
// when it cannot be read or is not valid UTF-8.
std::string read_doc_text(std::string_view stored_path);

// Exactly 26 characters of the Crockford base-32 alphabet, either case; returned upper-cased.
std::optional<std::string> parse_ulid(std::string_view text);

}  // namespace zeph
