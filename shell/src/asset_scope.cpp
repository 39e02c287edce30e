#include "asset_scope.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace shell {
namespace {

// nullopt when the pattern names a folder that is not known: it must not fall back to "/".
std::optional<std::string> expand(std::string_view pattern, std::string_view home, std::string_view app_local_data) {
  std::string out(pattern);
  bool known = true;
  auto replace = [&](std::string_view var, std::string_view value) {
    for (std::size_t at; (at = out.find(var)) != std::string::npos;) {
      known = known && !value.empty();
      out.replace(at, var.size(), value);
    }
  };
  replace("$APPLOCALDATA", app_local_data);
  replace("$HOME", home);
  if (!known) return std::nullopt;
  return out;
}

std::optional<std::string> real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

bool inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

AssetScope::AssetScope(const std::vector<std::string>& patterns, std::string_view home,
                       std::string_view app_local_data) {
  for (const auto& pattern : patterns) {
    auto expanded_pattern = expand(pattern, home, app_local_data);
    if (!expanded_pattern) continue;
    const std::string& expanded = *expanded_pattern;
    if (expanded.size() < 3 || expanded.compare(expanded.size() - 3, 3, "/**") != 0) continue;
    std::string folder = expanded.substr(0, expanded.size() - 3);
    if (folder.empty() || folder[0] != '/') continue;
    // The folder may not exist yet; fall back to its lexical form then.
    folders_.push_back(real_path(folder).value_or(folder));
  }
}

std::optional<std::string> AssetScope::resolve(std::string_view requested) const {
  if (requested.empty() || requested[0] != '/') return std::nullopt;
  auto resolved = real_path(std::string(requested));
  if (!resolved) return std::nullopt;
  struct stat st{};
  if (::stat(resolved->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  for (const auto& folder : folders_) {
    // Re-resolve: the folder may have been created (or replaced by a link) since start.
    std::string real_folder = real_path(folder).value_or(folder);
    if (inside(*resolved, real_folder)) return resolved;
  }
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace shell
