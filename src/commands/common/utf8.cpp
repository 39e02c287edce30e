/*
 * Checks, repairs, trims and lower-cases UTF-8 text. One function, sequence_length, decides what
 * is well-formed, and validation, repair and leading trim all step through the text by its result.
 * Decoding relies on that check or on the caller's promise of valid input. Only lower-casing of
 * non-ASCII text goes to ICU.
 */
#include "commands/common/utf8.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

namespace kova::commands {
namespace {

// Length of the well-formed sequence at the start of `s`, or 0 when it is ill-formed.
// Also reports how many bytes form the maximal subpart of an ill-formed one.
std::size_t sequence_length(std::string_view s, std::size_t& bad_prefix) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  // An ill-formed sequence covers at least one byte, so a caller that skips bad_prefix bytes
  // always moves on.
  bad_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t need;
  // The allowed range of the second byte; some lead bytes narrow it.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only encode ASCII in two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    // After E0, a second byte below A0 would be an overlong form. After ED, one above 9F would be
    // a surrogate.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    // Below 90 would be overlong after F0; above 8F would pass U+10FFFF after F4.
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
    // Bytes up to here could still begin a character. F0 9F 98 cut short reaches 3, so it is
    // replaced as one unit; ED A0 80 fails at A0 and stays at 1.
    bad_prefix = i + 1;
  }
  return need;
}

// Needs a well-formed sequence of len bytes at i, as nothing is checked here. For E2 82 AC it adds
// 0x2000, 0x80 and 0x2C to get U+20AC.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (len) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
             (b(3) & 0x3F);
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the last code point of valid UTF-8 text (not empty).
std::size_t last_start(std::string_view s) {
  // Continuation bytes have the form 10xxxxxx, so stepping back over them lands on the lead byte.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Runs of ASCII are the common case: check eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      __builtin_memcpy(&word, bytes.data() + i, 8);
      // The mask picks the top bit of each byte; a set bit means that some byte is not ASCII, and
      // the slower steps below take over.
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
      out.append("\xEF\xBF\xBD");
      // Skips only the faulty part, so a good character right after it is kept.
      i += bad;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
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

std::string_view trim_trailing_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t start = last_start(text);
    // In valid text the last character runs from its start to the end, so the difference is its
    // length.
    if (!is_white_space(decode_at(text, start, text.size() - start))) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_trailing_white_space(text);
  while (!text.empty()) {
    std::size_t bad;
    const std::size_t len = sequence_length(text, bad);
    // Ill-formed bytes stop the trim before they reach decode_at.
    if (len == 0 || !is_white_space(decode_at(text, 0, len))) break;
    text.remove_prefix(len);
  }
  return text;
}

std::string unicode_lower(std::string_view text) {
  // ASCII needs no tables.
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: the default mapping, without language tailoring.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  // If ICU fails, the text comes back unchanged rather than as an error.
  if (U_FAILURE(status)) return std::string(text);
  // Room for growth, since a lower-case form can take more bytes than the original.
  std::string out(text.size() * 3 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset on each try, because ICU does nothing when it is given a failed status.
    status = U_ZERO_ERROR;
    const int32_t len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                             static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still reports the length it needs, so the second try gets a buffer of that
      // size plus one.
      out.assign(static_cast<std::size_t>(len) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(len));
    return out;
  }
  return std::string(text);
}

}  // namespace kova::commands
