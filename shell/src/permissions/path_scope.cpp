/*
 * Decides whether a path lies inside a set of allowed patterns and outside the denied ones. The
 * constructor compiles each pattern into a fixed folder and a list of remaining parts. A check
 * resolves the given path first, then resolves each pattern's folder the same way, and compares
 * what lies below it part by part. Since both sides are resolved on disk at each check, the answer
 * can change when folders or links do.
 */
#include "permissions/path_scope.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace shell {
namespace {

std::vector<std::string> split_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Empty parts are dropped, so "/a//b/" gives "a" and "b". After the last part `at` becomes size
  // + 1, which ends the loop.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

bool has_wildcard(std::string_view part) { return part.find_first_of("*?[") != std::string_view::npos; }

std::optional<std::string> real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

std::string join(const std::string& folder, const std::string& part) {
  return folder == "/" ? "/" + part : folder + "/" + part;
}

// "**" may stand for zero or more parts; other parts match one part each.
bool match_parts(const std::vector<std::string>& pattern, std::size_t pi, const std::vector<std::string>& path,
                 std::size_t xi) {
  if (pi == pattern.size()) return xi == path.size();
  if (pattern[pi] == "**") {
    // Tries each possible length, starting with none: for "**", "notes", "*" against "a", "notes",
    // "x" the match comes at a skip of one part. Running up to path.size() lets a trailing "**"
    // match nothing.
    for (std::size_t skip = xi; skip <= path.size(); ++skip) {
      if (match_parts(pattern, pi + 1, path, skip)) return true;
    }
    return false;
  }
  if (xi == path.size()) return false;
  // A part holds no slash, so "*" cannot cross a folder. With no flags set it also matches names
  // that begin with a dot.
  if (::fnmatch(pattern[pi].c_str(), path[xi].c_str(), 0) != 0) return false;
  return match_parts(pattern, pi + 1, path, xi + 1);
}

}  // namespace

std::optional<std::string> expand_path_variables(std::string_view pattern, std::string_view home,
                                                 std::string_view app_local_data) {
  std::string out(pattern);
  bool known = true;
  auto replace = [&](std::string_view var, std::string_view value) {
    for (std::size_t at; (at = out.find(var)) != std::string::npos;) {
      // An empty value is noted only when the variable occurs, so patterns that do not use it
      // still expand.
      known = known && !value.empty();
      out.replace(at, var.size(), value);
    }
  };
  replace("$APPLOCALDATA", app_local_data);
  replace("$HOME", home);
  if (!known) return std::nullopt;
  return out;
}

std::optional<std::string> resolve_for_check(std::string_view absolute) {
  // The C calls below stop at a NUL, so they would look at a shorter path than the one given.
  if (absolute.empty() || absolute[0] != '/' || absolute.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts = split_parts(absolute);
  // Find the longest leading part that exists; everything after it must be plain names.
  for (std::size_t keep = parts.size() + 1; keep-- > 0;) {
    std::string lead = "/";
    for (std::size_t i = 0; i < keep; ++i) lead = join(lead, parts[i]);
    struct stat st {};
    // A dangling link must count as existing here, so lstat is used: stat would report it missing
    // and its name would be kept as a plain part.
    if (::lstat(lead.c_str(), &st) != 0) {
      // Other errors, such as a folder that may not be searched, leave the real location unknown,
      // so the path is refused.
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      continue;
    }
    auto real = real_path(lead);
    if (!real) return std::nullopt;  // exists but does not resolve: a dangling or looping link
    for (std::size_t i = keep; i < parts.size(); ++i) {
      if (parts[i] == "." || parts[i] == "..") return std::nullopt;
      *real = join(*real, parts[i]);
    }
    return real;
  }
  return std::nullopt;
}

PathScope::PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny, std::string_view home,
                     std::string_view app_local_data)
    : allow_(compile(allow, home, app_local_data)), deny_(compile(deny, home, app_local_data)) {}

std::vector<PathScope::Pattern> PathScope::compile(const std::vector<std::string>& patterns, std::string_view home,
                                                   std::string_view app_local_data) {
  std::vector<Pattern> out;
  for (const auto& text : patterns) {
    auto expanded = expand_path_variables(text, home, app_local_data);
    // Such a pattern is left out of the list and so matches nothing.
    if (!expanded || expanded->empty() || (*expanded)[0] != '/') continue;
    Pattern pattern;
    pattern.literal = "/";
    bool literal = true;
    for (auto& part : split_parts(*expanded)) {
      if (literal && !has_wildcard(part) && part != "." && part != "..") {
        pattern.literal = join(pattern.literal, part);
      } else {
        literal = false;
        pattern.rest.push_back(std::move(part));
      }
    }
    out.push_back(std::move(pattern));
  }
  return out;
}

bool PathScope::matches(const Pattern& pattern, const std::string& resolved) {
  // Resolved at each check: the folder may have been created, or replaced by a link, since start.
  std::string folder = resolve_for_check(pattern.literal).value_or(pattern.literal);
  std::string_view path(resolved);
  std::string_view below;
  if (path == folder) {
    below = {};
  } else if (folder == "/") {
    below = path.substr(1);
  } else if (path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/') {
    // The slash required after the folder keeps "/a/bc" from counting as below "/a/b".
    below = path.substr(folder.size() + 1);
  } else {
    return false;
  }
  // A pattern without wildcards has an empty rest, so it matches its own path and nothing below
  // it.
  return match_parts(pattern.rest, 0, split_parts(below), 0);
}

std::optional<std::string> PathScope::check(std::string_view path) const {
  auto resolved = resolve_for_check(path);
  if (!resolved) return std::nullopt;
  // Deny patterns come first, so one hit there outweighs every allow pattern.
  for (const auto& pattern : deny_) {
    if (matches(pattern, *resolved)) return std::nullopt;
  }
  for (const auto& pattern : allow_) {
    if (matches(pattern, *resolved)) return resolved;
  }
  return std::nullopt;
}

}  // namespace shell
