#include "portable/portable_path.h"

#include <algorithm>

namespace zeph {

namespace {

constexpr std::string_view kPrefix = "zeph://";

// Each thread starts with an empty map, so a new thread resolves nothing until set_portable_env
// has run on it.
thread_local RootMap thread_env;

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void set_portable_env(RootMap roots) { thread_env = std::move(roots); }

const RootMap& portable_env() { return thread_env; }

// A root of "/" becomes empty, and both conversions rely on that to join with exactly one
// separator.
std::string_view strip_trailing_separators(std::string_view folder) {
  while (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
  return folder;
}

std::optional<std::string> to_portable_path(std::string_view path, const RootMap& roots) {
  if (path.starts_with(kPrefix) || roots.empty()) return std::nullopt;
  const std::string* best_id = nullptr;
  std::size_t best_length = 0;
  for (const auto& [id, folder] : roots) {
    const std::string_view root = strip_trailing_separators(folder);
    // The separator check keeps C:\Work\NotesOld out of the root C:\Work\Notes. The comparison is
    // by exact bytes, so letter case and slash direction must agree.
    const bool matches =
        path == root || (path.size() > root.size() && path.starts_with(root) && is_separator(path[root.size()]));
    // The null test lets a root of length 0 win when nothing else has matched. On equal lengths
    // the first id in map order stays.
    if (matches && (best_id == nullptr || root.size() > best_length)) {
      best_id = &id;
      best_length = root.size();
    }
  }
  if (best_id == nullptr) return std::nullopt;
  std::string_view rest = path.substr(best_length);
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  std::string stored = std::string(kPrefix) + *best_id;
  if (rest.empty()) return stored;
  stored.push_back('/');
  // Replacement starts after the id, so a backslash within an id is left alone.
  const std::size_t rest_start = stored.size();
  stored.append(rest);
  std::replace(stored.begin() + static_cast<std::ptrdiff_t>(rest_start), stored.end(), '\\', '/');
  return stored;
}

std::string resolve_stored_path(std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::string(stored);
  const std::string_view remainder = stored.substr(kPrefix.size());
  const std::size_t slash = remainder.find('/');
  const std::string_view id = remainder.substr(0, slash);
  const std::string_view relative = slash == std::string_view::npos ? std::string_view() : remainder.substr(slash + 1);
  const auto found = thread_env.find(std::string(id));
  if (found == thread_env.end()) return std::string(stored);
  std::string path(strip_trailing_separators(found->second));
  if (relative.empty()) return path;
  if (path.find('\\') != std::string::npos) {
    path.push_back('\\');
    const std::size_t start = path.size();
    path.append(relative);
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), '/', '\\');
    return path;
  }
  path.push_back('/');
  path.append(relative);
  return path;
}

}  // namespace zeph
