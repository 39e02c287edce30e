// Compiled PCRE2 patterns (UTF + UCP) for the engine's fixed patterns.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace zeph {

class Regex;

// The groups of the last successful find; reusable across finds of one pattern.
class RegexMatch {
 public:
  explicit RegexMatch(const Regex& regex);
  ~RegexMatch();
  RegexMatch(const RegexMatch&) = delete;
  RegexMatch& operator=(const RegexMatch&) = delete;

  std::size_t start() const { return span(0).first; }
  std::size_t end() const { return span(0).second; }
  bool has_group(int group) const;
  // Empty view for a group that did not take part.
  std::string_view group(int group) const;

 private:
  friend class Regex;
  std::pair<std::size_t, std::size_t> span(int group) const;
  pcre2_real_match_data_8* data_;
  std::string_view subject_;
};

class Regex {
 public:
  // Patterns are the program's own; an invalid one is a programming error and aborts.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Leftmost match starting at or after byte `offset`. `subject` must be valid UTF-8.
  // A pathological subject that exceeds the match limit counts as no match.
  bool find(std::string_view subject, std::size_t offset, RegexMatch& match) const;

  // Calls `visit(match)` for every successive non-overlapping match.
  template <class Visit>
  void for_each(std::string_view subject, Visit&& visit) const {
    RegexMatch match(*this);
    std::size_t offset = 0;
    while (offset <= subject.size() && find(subject, offset, match)) {
      visit(static_cast<const RegexMatch&>(match));
      offset = match.end() > match.start() ? match.end() : next_char(subject, match.end());
    }
  }

  // Every match replaced by nothing.
  std::string remove_all(std::string_view subject) const;

 private:
  friend class RegexMatch;
  static std::size_t next_char(std::string_view subject, std::size_t pos);
  pcre2_real_code_8* code_;
};

}  // namespace zeph
