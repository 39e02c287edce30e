/*
 * Turns JSON text into objects and back, and reads decimal numbers by a grammar of its own. Text
 * that does not parse and values that are not objects both become an empty object, so callers
 * cannot tell them from a real {}. parse_decimal checks the whole text by hand before the C
 * library converts it.
 */
#include "base/json_text.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

#include "json/limited_json.h"

namespace zeph {

namespace {

constexpr std::size_t kMaxNesting = 127;

// `lower` must already be in lower case, as only `text` is folded.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Json parse_json_object(std::string_view text) {
  auto parsed = kova::parse_json_limited(text, kMaxNesting);
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

std::string compact_json(const Json& value) { return value.dump(); }

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::optional<double> parse_decimal(std::string_view text) {
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  const bool special = equals_ignoring_ascii_case(rest, "inf") || equals_ignoring_ascii_case(rest, "infinity") ||
                       equals_ignoring_ascii_case(rest, "nan");
  // strtod alone would also take leading white space and hexadecimal such as 0x10.
  if (!special) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
      ++i;
      while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    }
    // One digit on either side of the point is enough: "1." and ".5" pass, "." does not.
    if (digits == 0) return std::nullopt;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
      ++i;
      if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
      std::size_t exponent_digits = 0;
      while (i < rest.size() && is_digit(rest[i])) ++i, ++exponent_digits;
      if (exponent_digits == 0) return std::nullopt;
    }
    if (i != rest.size()) return std::nullopt;
  }
  // Created once and kept, so '.' stays the decimal point whatever locale the process sets.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string copy(text);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace zeph
