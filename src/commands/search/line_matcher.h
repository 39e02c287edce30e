#pragma once
// A user's pattern compiled for line search: one form tries each line on its own, a
// second finds candidate lines in a whole block of lines at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kova::commands {

class LineMatcher {
 public:
  // The compiled matcher, or the engine's description of what is wrong with the pattern.
  static std::variant<std::unique_ptr<LineMatcher>, std::string> compile(const std::string& pattern, bool ignore_case);
  ~LineMatcher();
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  struct Result {
    bool matched = false;
    std::size_t start = 0;             // of the match, when found
    std::optional<std::string> error;  // the pattern gave up (match or depth limit)
  };

  // Whether `line` (its terminator included) matches on its own.
  Result match_line(std::string_view line) const;

  // The first match in `block` at or after `from`; `block` starts at a line start.
  // Only usable when has_block_search().
  Result find_in_block(std::string_view block, std::size_t from) const;
  bool has_block_search() const;

 private:
  struct Impl;
  explicit LineMatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether a whole-block search with line anchors finds every line that matches alone:
// false for patterns that look behind or anchor to the subject's own ends.
bool block_search_is_exact(std::string_view pattern);

}  // namespace kova::commands
