/*
 * Finds character boundaries from the bytes alone: in valid UTF-8 each byte that is not of the
 * form 10xxxxxx starts a character.
 */
#include "crash/utf8_text.h"

namespace kova::utf8 {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool starts_character(std::string_view text, std::size_t at) {
  return at >= text.size() || !is_continuation(static_cast<unsigned char>(text[at]));
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) count += !is_continuation(static_cast<unsigned char>(byte));
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  while (at < text.size() && count > 0) {
    // Passes the first byte, then its continuation bytes; starts_character is true at the end,
    // which stops the inner loop.
    ++at;
    while (!starts_character(text, at)) ++at;
    --count;
  }
  return text.substr(0, at);
}

}  // namespace kova::utf8
