#pragma once
// A response body as text: the charset of its Content-Type, a byte-order mark before that,
// UTF-8 otherwise; malformed sequences become U+FFFD.

#include <string>
#include <string_view>

namespace kova::cloud {

std::string decode_response_text(std::string_view body, std::string_view content_type);

// The "charset" parameter of a media type, unquoted; empty when there is none.
std::string charset_parameter(std::string_view content_type);

}  // namespace kova::cloud
