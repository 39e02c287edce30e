/*
 * Checks, decodes, measures, trims and lower-cases UTF-8 text. Validation and decoding both rest
 * on valid_sequence_length, so they agree on which bytes are well formed. Counting and cutting
 * skip that check and only look for bytes that start a character, so they need valid input.
 * Character classes and non-ASCII lower-casing come from ICU, with plain ASCII handled here.
 */
#include "base/unicode.h"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

namespace zeph {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at `pos`, or 0.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length;
  // The smallest value that needs this length; anything below it is an overlong form.
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    // Continuation bytes cannot lead, C0 and C1 could only start overlong forms, and F5 upwards
    // would exceed U+10FFFF.
    return 0;
  }
  if (pos + length > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E4 B8 AD gives 4, then 0x138, then 0x4E2D.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // E0 80 80 gets this far but decodes to 0, below the 0x800 that three bytes require.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = valid_sequence_length(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// `pos` must be below text.size(), as the lead byte is read without a check. Each call advances by
// at least one byte, so a loop over the text ends even on invalid input.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const std::size_t length = valid_sequence_length(text, pos);
  if (length == 0) {
    ++pos;
    return kReplacement;
  }
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += length;
  return cp;
}

// `cp` must be a scalar value; it is not checked. U+00E9 becomes C3 A9, since 0xE9 >> 6 is 3 and
// 0xE9 & 0x3F is 0x29.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut waits for the start of the next character, so the last one kept has all its bytes:
      // "aé中" with 2 is cut at byte 3.
      if (seen == max_chars) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

bool is_unicode_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alphanumeric(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_isUAlphabetic(c)) return true;
  const int8_t type = u_charType(c);
  // Beyond decimal digits this admits Roman numeral characters, superscripts and fractions.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_unicode_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    // The decoded character must end exactly at `end`. For a space followed by a stray 0x80, the
    // step back reaches the space but decoding ends one byte short, so nothing is trimmed.
    if (!is_unicode_space(next_code_point(text, pos)) || pos != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t pos = begin;
    if (!is_unicode_space(next_code_point(text, pos))) break;
    begin = pos;
  }
  return trim_unicode_end(text.substr(begin));
}

std::string to_lower_full(std::string_view text) {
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
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
  };
  // The root locale: default full mappings with the final-sigma context, no tailoring.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> case_map = [] {
    // One case map per thread, opened on the first non-ASCII text and closed when the thread ends.
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  const std::string input = to_valid_utf8_lossy(text);
  // Lower case can be longer than the input: U+0130 takes two bytes and its mapping three. The
  // spare 16 bytes usually spare a second pass.
  std::string out(input.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(case_map.get(), out.data(), static_cast<int32_t>(out.size()),
                                                input.data(), static_cast<int32_t>(input.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second pass gets a buffer that fits.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // On failure the text comes back with its case unchanged but invalid bytes already replaced.
    if (U_FAILURE(status)) return input;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return input;
}

std::string to_valid_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) append_utf8(out, next_code_point(bytes, pos));
  return out;
}

}  // namespace zeph
