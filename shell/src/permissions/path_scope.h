#pragma once
// Path patterns with "$HOME" and "$APPLOCALDATA" expanded: "**" as a whole part matches any
// number of folder levels (none included), "*" and "?" match within one part. A path is
// checked in its resolved form: symlinks of its existing part resolved, "." and ".." refused
// in the part that does not exist yet, so no spelling of a path reaches outside the patterns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class PathScope {
 public:
  PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny, std::string_view home,
            std::string_view app_local_data);

  // The resolved path when `path` (absolute) is allowed and not denied.
  std::optional<std::string> check(std::string_view path) const;
  bool empty() const { return allow_.empty(); }

 private:
  struct Pattern {
    std::string literal;            // folder part without wildcards
    std::vector<std::string> rest;  // the remaining parts, with wildcards
  };
  static std::vector<Pattern> compile(const std::vector<std::string>& patterns, std::string_view home,
                                      std::string_view app_local_data);
  static bool matches(const Pattern& pattern, const std::string& resolved);

  std::vector<Pattern> allow_;
  std::vector<Pattern> deny_;
};

// The real path of the longest existing leading part of `absolute`, followed by the parts
// that do not exist. nullopt for a relative path, a "." or ".." among the missing parts, or a
// leading part that exists but cannot be resolved (a dangling symlink, no permission).
std::optional<std::string> resolve_for_check(std::string_view absolute);

// Replaces "$APPLOCALDATA" and "$HOME"; nullopt when a variable used has no value.
std::optional<std::string> expand_path_variables(std::string_view pattern, std::string_view home,
                                                 std::string_view app_local_data);

}  // namespace shell
