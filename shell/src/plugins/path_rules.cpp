/*
 * Splits a path at "/" and folds its parts as text; the other functions build on that result.
 * Joining and resolving glue the parts first and normalise once at the end, so a ".." in one part
 * can cancel a piece of an earlier one. The functions that take a path apart normalise first, so
 * "/a/b/" and "/a/b" give the same answers.
 */
#include "plugins/path_rules.h"

namespace shell::plugins {

std::string normalize_path(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  // With <= an empty path or a trailing "/" yields one last empty part, which is skipped; at then
  // becomes size + 1 and ends the loop.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." must not be popped by the next one: "../.." stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Without this skip, {"a", "", "/b"} would still fold, but the rule keeps separators between
    // non-empty parts.
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::string& cwd, const std::vector<std::string>& parts) {
  std::string current = cwd;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    current = part[0] == '/' ? part : current + "/" + part;
  }
  return normalize_path(current);
}

std::optional<std::string> parent_path(std::string_view path) {
  std::string normal = normalize_path(path);
  if (normal == "/" || normal == ".") return std::nullopt;
  std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  if (slash == 0) return std::string("/");
  return normal.substr(0, slash);
}

std::string base_name(std::string_view path) {
  std::string normal = normalize_path(path);
  if (normal == "/") return "";
  std::size_t slash = normal.rfind('/');
  return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

std::optional<std::string> extension(std::string_view path) {
  std::string name = base_name(path);
  std::size_t dot = name.rfind('.');
  // In ".." the last dot is at index 1, so dot == 0 misses it. "a." gives an empty string, not
  // nullopt.
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace shell::plugins
