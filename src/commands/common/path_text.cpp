/*
 * Splits, joins and compares paths purely as text, without asking the file system. Trailing
 * slashes are ignored when splitting, and ".." is treated as an ordinary name.
 */
#include "commands/common/path_text.h"

namespace kova::commands {

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

namespace {
// Stops at one character, so "/" and "//" both end as "/" rather than as an empty text.
std::string_view strip_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}
}  // namespace

std::optional<std::string> parent_part(std::string_view path) {
  path = strip_trailing_separators(path);
  if (path.empty() || path == "/") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = path.substr(0, slash);
  // Removes doubled separators too: "/a//b" is cut to "/a/" and then to "/a". For "/a.md" nothing
  // is left before the slash, which means the root.
  parent = strip_trailing_separators(parent);
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

std::string_view last_component(std::string_view path) {
  path = strip_trailing_separators(path);
  if (path == "/") return {};
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The parts are views into the given text, so they are valid only as long as it is.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.emplace_back("/");
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(i, next - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = next + 1;
  }
  return parts;
}

// Comparing whole components keeps "/library" from counting as inside "/lib". An empty base has no
// components and matches every path.
bool path_starts_with(std::string_view path, std::string_view base) {
  const auto p = path_components(path), b = path_components(base);
  if (b.size() > p.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (p[i] != b[i]) return false;
  }
  return true;
}

}  // namespace kova::commands
