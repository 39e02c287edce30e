/*
 * Turns the bytes of a response into UTF-8 text and has a result for every input instead of an
 * error. A byte-order mark decides the encoding first; without one the charset parameter is taken
 * and translated to a converter name. Anything but UTF-8 goes through ICU, and when ICU does not
 * know the name or fails, the bytes are read as UTF-8 with malformed parts replaced.
 */
#include "commands/cloud/response_text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "text/utf8.h"

namespace kova::cloud {
namespace {

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The web's names where they differ from the converter library's: labels of the
// ISO-8859-1 family mean windows-1252 there, and plain "utf-16" means little-endian.
std::string converter_name(const std::string& label) {
  // Compared as exact text, so the label must arrive trimmed and lower-cased, as
  // decode_response_text passes it.
  static constexpr std::array kWindows1252 = {
      "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
      "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
      "us-ascii",       "windows-1252", "x-cp1252"};
  for (const char* name : kWindows1252) {
    if (label == name) return "windows-1252";
  }
  if (label == "utf-16" || label == "ucs-2" || label == "unicode" || label == "csunicode" ||
      label == "iso-10646-ucs-2" || label == "unicodefeff" || label == "utf-16le") {
    return "UTF-16LE";
  }
  if (label == "unicodefffe" || label == "utf-16be") return "UTF-16BE";
  return label;
}

// The empty name covers both a missing charset and a UTF-8 byte-order mark, which leaves the
// encoding unset.
bool is_utf8_name(const std::string& name) {
  return name.empty() || name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8" || name == "unicode11utf8" ||
         name == "unicode20utf8" || name == "x-unicode20utf8";
}

// Through the converter library; nothing when it does not know the encoding.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(encoding.c_str(), &status), ucnv_close);
  if (U_FAILURE(status) || !from) return std::nullopt;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open("UTF-8", &status), ucnv_close);
  if (U_FAILURE(status) || !to) return std::nullopt;
  // Malformed input is replaced by a substitute character and the conversion goes on.
  ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
  // Allows three UTF-8 bytes per input byte, enough for a single byte that maps to a character up
  // to U+FFFF: 100 bytes get 316. Should it ever fall short, ICU reports an overflow and the
  // function returns nothing, not a cut text.
  std::string out(bytes.size() * 3 + 16, '\0');
  const char* source = bytes.data();
  char* target = out.data();
  // ICU functions do nothing when handed a failed status, so it is cleared before the conversion.
  status = U_ZERO_ERROR;
  // The two true flags reset the converters and mark the input as complete, so a sequence cut off
  // at the end is dealt with now and not held back for another call.
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr,
                 nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // The converter has moved `target` past the last byte written, which gives the real length.
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace

// The first piece must look like a media type, with a "/", or nothing is returned. The first
// charset found wins: `text/html; Charset="latin1"` gives latin1.
std::string charset_parameter(std::string_view content_type) {
  bool media_type = true;
  for (std::size_t start = 0; start <= content_type.size();) {
    // Without a further ";" find returns npos, which min turns into the end of the text; `start`
    // then lies past the end and the loop finishes.
    const std::size_t end = std::min(content_type.find(';', start), content_type.size());
    const std::string_view piece = trim(content_type.substr(start, end - start));
    start = end + 1;
    if (media_type) {
      if (piece.find('/') == std::string_view::npos) return {};
      media_type = false;
      continue;
    }
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos || text::ascii_lower(trim(piece.substr(0, equals))) != "charset") continue;
    std::string_view value = trim(piece.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string decode_response_text(std::string_view body, std::string_view content_type) {
  std::string encoding;
  // The mark is cut off so that it does not show up as a character in the text. A body shorter
  // than the mark simply does not match.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
  } else if (body.substr(0, 2) == "\xFE\xFF") {
    body.remove_prefix(2);
    encoding = "UTF-16BE";
  } else if (body.substr(0, 2) == "\xFF\xFE") {
    body.remove_prefix(2);
    encoding = "UTF-16LE";
  } else {
    encoding = converter_name(text::ascii_lower(trim(charset_parameter(content_type))));
  }
  if (!is_utf8_name(encoding)) {
    if (auto converted = convert_to_utf8(body, encoding)) return *std::move(converted);
  }
  return text::lossy_utf8(body);
}

}  // namespace kova::cloud
