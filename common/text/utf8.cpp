// UTF-8 decoding and encoding by hand (the hot paths are ASCII), case mapping through ICU.
#include "text/utf8.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

namespace kova::text {
namespace {

// Length of the well-formed sequence at the start of `s`, or 0 when it is ill-formed.
// Also reports how many bytes form the maximal subpart of an ill-formed one.
std::size_t sequence_length(std::string_view s, std::size_t& bad_prefix) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Byte 0 is read without a size check, so `s` must not be empty.
  const unsigned char lead = b(0);
  bad_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they fall
  // to the last branch with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    // Only the second byte has a narrowed range: after E0 it shuts out overlong forms and after ED
    // surrogates; below, F0 shuts out overlong forms and F4 values past U+10FFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= s.size()) return 0;
    const unsigned char c = b(i);
    const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) return 0;
    // Counts the bytes accepted so far, which is what a failure on the next byte reports. F0 9F 98
    // cut short leaves 3, one replacement; E0 80 AF fails at its second byte and leaves 1, so 80
    // and AF are then judged on their own.
    bad_prefix = i + 1;
  }
  return need;
}

// The scalar value of the well-formed sequence of `len` bytes at `i`.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (len) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = 0x20AC.
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
             (b(3) & 0x3F);
  }
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Runs of ASCII are the common case: check eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      // memcpy reads the word at any alignment without breaking aliasing rules.
      std::memcpy(&word, bytes.data() + i, 8);
      // The mask tests the top bit of all eight bytes, so byte order does not matter. After a hit,
      // the code below steps byte by byte to the non-ASCII one.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad;
    const std::size_t len = sequence_length(bytes.substr(i), bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad;
    const std::size_t len = sequence_length(bytes.substr(i), bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      append_utf8(out, kReplacement);
      // `bad` is at least 1, so the loop always advances.
      i += bad;
    }
  }
  return out;
}

// `pos` must be below text.size(): at the end there is no byte to decode, and beyond it substr
// throws.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  std::size_t bad;
  const std::size_t len = sequence_length(text.substr(pos), bad);
  if (len == 0) {
    pos += bad;
    return kReplacement;
  }
  const char32_t code_point = decode_at(text, pos, len);
  pos += len;
  return code_point;
}

void append_utf8(std::string& out, char32_t c) {
  // Replaced before the width is chosen, so a surrogate takes the three-byte branch and comes out
  // as EF BF BD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool starts_character(std::string_view text, std::size_t at) {
  return at >= text.size() || !is_continuation(static_cast<unsigned char>(text[at]));
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // Each character has exactly one byte that is not a continuation, so a€b, five bytes with two
  // continuations, counts 3.
  for (char byte : text) count += !is_continuation(static_cast<unsigned char>(byte));
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  while (at < text.size() && count > 0) {
    // Steps over the lead byte, then over its continuations; starts_character is true at the end
    // of the text, which stops the inner loop. For a€b and a count of 2, `at` goes 1, then 2 to 4.
    ++at;
    while (!starts_character(text, at)) ++at;
    --count;
  }
  return text.substr(0, at);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphanumeric(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  if (u_isUAlphabetic(c)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Walks back to a possible lead byte, then decodes forward to check it. In a space followed by
    // a stray A0, the walk lands on the space, whose decoding ends one byte before `end`, so
    // nothing is trimmed.
    std::size_t start = end - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t pos = start;
    // A character counts only when it is well formed and ends exactly here.
    if (!is_white_space(next_code_point(text, pos)) || pos != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t pos = begin;
    // Ill-formed bytes decode to U+FFFD, which is not white space, so trimming stops at them.
    if (!is_white_space(next_code_point(text, pos))) break;
    begin = pos;
  }
  return trim_trailing_white_space(text.substr(begin));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte sequences lie outside A-Z, so they pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  // ASCII needs no tables.
  if (is_ascii(text)) return ascii_lower(text);
  struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
  };
  // The root locale: default full mappings with the final-sigma context, no tailoring.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> case_map = [] {
    // Runs once per thread, at its first non-ASCII text, so threads share no map. If opening fails
    // the pointer stays null, and calls on that thread return the repaired text with its case
    // unchanged.
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  const std::string input = lossy_utf8(text);
  if (!case_map) return input;
  // Lower-casing can lengthen text: İ takes two bytes and its lower-case form three. The spare 16
  // bytes absorb small growth without a second pass.
  std::string out(input.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(case_map.get(), out.data(), static_cast<int32_t>(out.size()),
                                                input.data(), static_cast<int32_t>(input.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still returns the full length needed, so the second attempt has enough
      // room. A result that fills the buffer exactly, with no space for a terminator, is only a
      // warning, which U_FAILURE does not count.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return input;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return input;
}

}  // namespace kova::text
