/*
 * Turns the text of an ignore file into a list of rules and tells whether a path is ignored, kept
 * or not mentioned. Parsing sorts each line into a shape, so plain names and "*.ext" rules need
 * only a string comparison and the rest go through the recursive glob matcher. Rules stay in file
 * order and matching walks them backwards, because the last matching rule decides. Rules without a
 * slash inside are tested against the last path component, the others against the whole relative
 * path.
 */
#include "commands/search/ignore_rules.h"

namespace kova::commands {
namespace {

// One "[...]" class at the start of `glob` (after the "["); returns the length used
// (0 when the class is not closed, so the "[" is literal) and whether `c` is in it.
std::size_t match_class(std::string_view glob, char c, bool& in) {
  std::size_t i = 0;
  bool negate = false;
  if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
  while (i < glob.size() && (glob[i] != ']' || first)) {
    first = false;
    char lo = glob[i];
    if (lo == '\\' && i + 1 < glob.size()) lo = glob[++i];
    char hi = lo;
    // A "-" just before the closing "]" is an ordinary member, so "[a-]" holds "a" and "-".
    if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
      hi = glob[i + 2];
      if (hi == '\\' && i + 3 < glob.size()) {
        hi = glob[i + 3];
        ++i;
      }
      i += 2;
    }
    // Compared as unsigned, so bytes from 0x80 up sort above ASCII even where char is signed.
    if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(lo) &&
        static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi)) {
      found = true;
    }
    ++i;
  }
  if (i >= glob.size()) return 0;
  in = found != negate;
  // The length includes the closing "]" but not the opening "[": for "a-c]x" it is 4.
  return i + 1;
}

// Walks both strings together until a star; from there it calls itself with the rest of the glob
// at each allowed position, and that answer is final. The text must be used up as well, so "a"
// does not match "ab".
bool match_from(std::string_view g, std::string_view t) {
  std::size_t gi = 0, ti = 0;
  while (gi < g.size()) {
    const char c = g[gi];
    if (c == '*') {
      const bool double_star = gi + 1 < g.size() && g[gi + 1] == '*';
      const bool at_component_start = gi == 0 || g[gi - 1] == '/';
      if (double_star && at_component_start) {
        std::string_view rest = g.substr(gi + 2);
        if (rest.empty()) return true;  // "**" to the end matches everything
        if (rest.front() == '/') {
          // "**/" matches zero or more whole components.
          rest.remove_prefix(1);
          std::size_t pos = ti;
          for (;;) {
            if (match_from(rest, t.substr(pos))) return true;
            const std::size_t slash = t.find('/', pos);
            if (slash == std::string_view::npos) return false;
            pos = slash + 1;
          }
        }
      }
      // A single star (or a "**" inside a name): any run of characters but "/".
      std::size_t next = gi + 1;
      while (next < g.size() && g[next] == '*') ++next;
      std::string_view rest = g.substr(next);
      // The rest is tried before the end check, so the star may match nothing and a trailing star
      // succeeds at the end of the text.
      for (std::size_t pos = ti;; ++pos) {
        if (match_from(rest, t.substr(pos))) return true;
        if (pos >= t.size() || t[pos] == '/') return false;
      }
    }
    if (c == '/' && g.substr(gi) == "/**") {
      // A final "/**": everything inside, not the folder itself.
      return ti < t.size() && t[ti] == '/' && ti + 1 < t.size();
    }
    // This comes after the star cases, because a star can still match when no text is left.
    if (ti >= t.size()) return false;
    if (c == '?') {
      if (t[ti] == '/') return false;
      ++gi;
      ++ti;
      continue;
    }
    if (c == '[') {
      bool in = false;
      // A class never matches "/". A used length of 0 means the "[" has no closing bracket and is
      // compared as a plain character below.
      const std::size_t used = t[ti] == '/' ? 0 : match_class(g.substr(gi + 1), t[ti], in);
      if (used) {
        if (!in) return false;
        gi += 1 + used;
        ++ti;
        continue;
      }
      if (t[ti] == '/') return false;
    }
    char literal = c;
    if (c == '\\' && gi + 1 < g.size()) literal = g[++gi];
    if (t[ti] != literal) return false;
    ++gi;
    ++ti;
  }
  return ti == t.size();
}

// The backslash counts too, so a name with an escape goes to the glob matcher, which resolves it.
bool has_glob_chars(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

}  // namespace

bool glob_matches(std::string_view glob, std::string_view text) { return match_from(glob, text); }

IgnoreRules IgnoreRules::parse(std::string_view text) {
  IgnoreRules out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    Rule rule{};
    if (line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.size() >= 2 && line[0] == '\\' && (line[1] == '!' || line[1] == '#')) {
      line.remove_prefix(1);
    }
    // Trailing blanks go unless escaped.
    while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\')) {
      line.remove_suffix(1);
    }
    // The slash goes before the anchoring test, so "build/" still matches a folder of that name at
    // any depth.
    if (!line.empty() && line.back() == '/') {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    const bool anchored = line.find('/') != std::string_view::npos;
    if (anchored) {
      if (line.front() == '/') line.remove_prefix(1);
      rule.shape = Rule::Shape::glob_path;
      rule.text = std::string(line);
    } else if (!has_glob_chars(line)) {
      rule.shape = Rule::Shape::literal_name;
      rule.text = std::string(line);
    } else if (line.size() > 1 && line.front() == '*' && !has_glob_chars(line.substr(1))) {
      // "*.o" keeps ".o". A lone "*" or a pattern like "*.[ch]" becomes a glob_name instead.
      rule.shape = Rule::Shape::suffix_name;
      rule.text = std::string(line.substr(1));
    } else {
      rule.shape = Rule::Shape::glob_name;
      rule.text = std::string(line);
    }
    out.rules_.push_back(std::move(rule));
  }
  return out;
}

std::optional<IgnoreVerdict> IgnoreRules::match(std::string_view relative, bool is_dir) const {
  const std::size_t slash = relative.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  // With "*.log" followed by "!keep.log", the path "a/keep.log" meets the second rule first and is
  // kept.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    bool hit = false;
    switch (it->shape) {
      case Rule::Shape::literal_name: hit = name == it->text; break;
      case Rule::Shape::suffix_name:
        // The size test comes first so that the subtraction below cannot wrap around.
        hit = name.size() >= it->text.size() &&
              name.compare(name.size() - it->text.size(), it->text.size(), it->text) == 0;
        break;
      case Rule::Shape::glob_name: hit = glob_matches(it->text, name); break;
      case Rule::Shape::glob_path: hit = glob_matches(it->text, relative); break;
    }
    if (hit) return it->negated ? IgnoreVerdict::keep : IgnoreVerdict::ignore;
  }
  return std::nullopt;
}

}  // namespace kova::commands
