#pragma once
// Base64 of RFC 4648 section 4 with canonical padding, decoded strictly.

#include <string>
#include <string_view>
#include <variant>

namespace kova::commands {

std::string base64_encode(std::string_view bytes);

// The decoded bytes, or one of the decoder's four messages.
struct Base64Error {
  std::string message;
};
std::variant<std::string, Base64Error> base64_decode(std::string_view text);

}  // namespace kova::commands
