// Compiles patterns with PCRE2 and runs them over UTF-8 byte strings. A Regex owns the compiled
// code; a RegexMatch owns the offsets that find fills in and keeps a view of the subject, whose
// bytes must therefore outlive it. The code unit width has to be defined before pcre2.h, since it
// selects the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/regex.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <pcre2.h>

namespace zeph {

namespace {

// Bounds backtracking on hostile documents; far above what real text needs.
constexpr uint32_t kMatchLimit = 20'000'000;

pcre2_match_context* shared_match_context() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* created = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(created, kMatchLimit);
    return created;
  }();
  return context;
}

}  // namespace

Regex::Regex(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  // PCRE2_DOLLAR_ENDONLY keeps $ from matching before a final line feed, unless the pattern turns
  // on multiline mode.
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                        PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &error_offset, nullptr);
  if (code_ == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    std::fprintf(stderr, "zeph-core: bad pattern %.*s: %s\n", static_cast<int>(pattern.size()), pattern.data(),
                 reinterpret_cast<char*>(message));
    std::abort();
  }
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is unavailable
}

Regex::~Regex() { pcre2_code_free(code_); }

bool Regex::find(std::string_view subject, std::size_t offset, RegexMatch& match) const {
  match.subject_ = subject;
  const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                             PCRE2_NO_UTF_CHECK, match.data_, shared_match_context());
  // Negative codes cover both no match and errors such as the match limit.
  return rc > 0;
}

std::string Regex::remove_all(std::string_view subject) const {
  std::string out;
  out.reserve(subject.size());
  std::size_t copied = 0;
  for_each(subject, [&](const RegexMatch& match) {
    out.append(subject.substr(copied, match.start() - copied));
    copied = match.end();
  });
  // The tail after the last match, or the whole subject when nothing matched.
  out.append(subject.substr(copied));
  return out;
}

// Moves for_each past an empty match, which would otherwise be found again without end. Skipping
// continuation bytes keeps the offset on a character start, as the unchecked UTF-8 mode needs. At
// the end of the subject it gives size + 1, which stops the loop.
std::size_t Regex::next_char(std::string_view subject, std::size_t pos) {
  ++pos;
  while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

RegexMatch::RegexMatch(const Regex& regex) : data_(pcre2_match_data_create_from_pattern(regex.code_, nullptr)) {}

RegexMatch::~RegexMatch() { pcre2_match_data_free(data_); }

std::pair<std::size_t, std::size_t> RegexMatch::span(int group) const {
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
  return {ovector[2 * group], ovector[2 * group + 1]};
}

bool RegexMatch::has_group(int group) const {
  if (static_cast<uint32_t>(group) >= pcre2_get_ovector_count(data_)) return false;
  return span(group).first != PCRE2_UNSET;
}

std::string_view RegexMatch::group(int group) const {
  if (!has_group(group)) return {};
  const auto [begin, end] = span(group);
  return subject_.substr(begin, end - begin);
}

}  // namespace zeph
