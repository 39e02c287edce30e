#pragma once
// zeph_grep_content: the lines of given files that match a regular expression.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_api/command_api.h"

namespace kova::commands {

constexpr std::size_t kGrepMaxMatches = 1000;

struct GrepMatch {
  std::string path;
  std::uint64_t line = 0;
  std::string text;
};

// The matching lines in path order, at most 1,000; or the pattern's error text.
std::variant<std::vector<GrepMatch>, std::string> grep_content(const std::vector<std::string>& paths,
                                                               const std::string& query, bool ignore_case);

// {path, line, text} per match, keys in that order.
nlohmann::ordered_json write_grep_matches(const std::vector<GrepMatch>& matches);

shell::Answer zeph_grep_content(const Args&, const shell::Invocation&);

}  // namespace kova::commands
