#pragma once
// The rules of one ignore file (".ignore", ".gitignore", an exclude file) in git's syntax:
// negation, anchoring, "**", folder-only rules, escapes; letter case significant.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::commands {

enum class IgnoreVerdict { ignore, keep };

class IgnoreRules {
 public:
  static IgnoreRules parse(std::string_view text);

  // The verdict of the last rule that matches `relative` (the path below the file's
  // folder, "/"-separated), or nothing when no rule matches.
  std::optional<IgnoreVerdict> match(std::string_view relative, bool is_dir) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    enum class Shape { literal_name, suffix_name, glob_name, glob_path };
    Shape shape;
    std::string text;  // the literal, the suffix, or the glob
    bool negated = false;
    bool dir_only = false;
  };
  std::vector<Rule> rules_;
};

// Whether `glob` matches all of `text`: "*" and "?" and classes stay within one
// component, "**/" , "/**/" and a final "/**" span components.
bool glob_matches(std::string_view glob, std::string_view text);

}  // namespace kova::commands
