/*
 * Decides which local files may be served and decodes percent-escaped text. AssetScope leaves the
 * matching of real paths to PathScope and then accepts only regular files; percent_decode works on
 * its own and touches no file.
 */
#include "asset_scope.h"

#include <sys/stat.h>

namespace shell {
AssetScope::AssetScope(const std::vector<std::string>& patterns, std::string_view home, std::string_view app_local_data)
    : paths_(patterns, {}, home, app_local_data) {}

std::optional<std::string> AssetScope::resolve(std::string_view requested) const {
  auto resolved = paths_.check(requested);
  if (!resolved) return std::nullopt;
  struct stat st {};
  // A folder can match a pattern too, so the type is checked on the resolved path.
  if (::stat(resolved->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return resolved;
}

// Decodes once: "%252F" gives "%2F", not a slash.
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
    // A NUL would cut the path short wherever it is passed on as a C string.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace shell
