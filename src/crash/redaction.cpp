#include "crash/redaction.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash/source_path.h"

namespace kova {
namespace {

// Source locations "<file>.<ext>:<line>[:<column>]" of C++ files. A location can only begin
// where a run of path characters begins (or where the previous match ended), so the leading
// assertion changes no result; it keeps the scan linear over long unbroken text.
constexpr const char* kSourceLocation = R"re((?:\G|(?<![^\s"'\)\]]))([^\s"'\)\]]+\.(?:cpp|cc|hpp|h))(:\d+(?::\d+)?))re";
constexpr const char* kPortableLink = R"re(zeph://[^\s"'\)\]]+)re";
constexpr const char* kDriveLetterPath = R"re([A-Za-z]:\\[^\n"'\)\]:]+)re";
constexpr const char* kSlashPath = R"re((?:/[^/\n"'\)\]:]{1,80}){2,})re";
// The same kind of leading assertion as for source locations.
constexpr const char* kEmailAddress = R"re((?:\G|(?<![\w.+-]))[\w.+-]+@[\w][\w.-]*\.[A-Za-z]{2,})re";
// A protected location's stand-in; log text holds no private-use characters.
constexpr const char* kPlaceholder = R"re(\x{E000}(\d+)\x{E001})re";
constexpr std::string_view kPlaceholderOpen = "\xEE\x80\x80";   // U+E000
constexpr std::string_view kPlaceholderClose = "\xEE\x80\x81";  // U+E001

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

struct Patterns {
  Code source_location, portable_link, drive_letter_path, slash_path, email_address, placeholder;
};

Code compile(const char* pattern) {
  int error;
  PCRE2_SIZE offset;
  // Invalid UTF-8 in the text then only fails to match instead of failing the search.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("redaction pattern does not compile: " + std::string(reinterpret_cast<char*>(message)));
  }
  return Code(code);
}

const Patterns& patterns() {
  static std::once_flag once;
  static Patterns compiled;
  std::call_once(once, [] {
    compiled = {compile(kSourceLocation), compile(kPortableLink), compile(kDriveLetterPath),
                compile(kSlashPath),      compile(kEmailAddress), compile(kPlaceholder)};
  });
  return compiled;
}

std::string_view group(std::string_view text, const PCRE2_SIZE* ovector, int index) {
  return text.substr(ovector[2 * index], ovector[2 * index + 1] - ovector[2 * index]);
}

// Copies `text`, putting `replace(match groups)` in place of every match, left to right.
template <class Replace>
std::string replace_matches(const pcre2_code* code, std::string_view text, Replace&& replace) {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  std::string out;
  std::size_t copied = 0;
  while (copied <= text.size()) {
    if (pcre2_match(code, subject, text.size(), copied, 0, data.get(), nullptr) < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    if (ovector[1] == ovector[0]) break;  // none of the patterns matches empty text
    out.append(text.substr(copied, ovector[0] - copied));
    out += replace(text, ovector);
    copied = ovector[1];
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

std::string replace_all(const pcre2_code* code, std::string_view text, std::string_view replacement) {
  return replace_matches(code, text, [&](std::string_view, const PCRE2_SIZE*) { return std::string(replacement); });
}

// The placeholder's number, when its digits are ASCII and name a protected location.
std::optional<std::size_t> protected_index(std::string_view digits, std::size_t count) {
  std::size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value >= count) return std::nullopt;
  }
  return value;
}

}  // namespace

std::string redact_log_text(std::string_view text) {
  const Patterns& p = patterns();
  // Locations go out first so that the path patterns cannot take them.
  std::vector<std::string> locations;
  std::string out = replace_matches(p.source_location.get(), text, [&](std::string_view text, const PCRE2_SIZE* ov) {
    locations.push_back(shorten_source_path(group(text, ov, 1)) + std::string(group(text, ov, 2)));
    return std::string(kPlaceholderOpen) + std::to_string(locations.size() - 1) + std::string(kPlaceholderClose);
  });
  out = replace_all(p.portable_link.get(), out, "zeph://<redacted>");
  out = replace_all(p.drive_letter_path.get(), out, "<path>");
  out = replace_all(p.slash_path.get(), out, "<path>");
  out = replace_all(p.email_address.get(), out, "<email>");
  return replace_matches(p.placeholder.get(), out, [&](std::string_view text, const PCRE2_SIZE* ov) {
    const auto index = protected_index(group(text, ov, 1), locations.size());
    return index ? locations[*index] : std::string();
  });
}

}  // namespace kova
