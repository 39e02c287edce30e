/*
 * Works out from the environment which folders are the program's own, creates chains of folders,
 * and sets mode 0700 on the part of a chain that lies in an own folder. Paths are compared as text
 * once lexical_path has tidied them, so links are not resolved when deciding what is inside.
 * make_own_folders creates first and tightens second, because the walk stops at the first folder
 * that is missing. Nothing is cached: a changed HOME or XDG variable counts from the next call.
 */
#include "files/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace kova::files {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path without its last component; empty when there is nothing above it.
std::string parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return {};
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // "/a" is cut at index 0, which leaves nothing, yet its parent is the root.
  return parent.empty() ? "/" : std::string(parent);
}

// An absolute folder from the environment, else `fallback` under the home folder.
std::string env_folder(const char* variable, const std::string& home, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative value counts as unset, as the XDG base directory rules ask.
  if (value && value[0] == '/') return lexical_path(value);
  return home.empty() ? std::string() : home + "/" + fallback;
}

// The own folder that holds the (lexical) path, or empty.
std::string own_folder_of(const std::string& path) {
  if (path.empty()) return {};
  for (const std::string& own : own_folders()) {
    if (own.empty()) continue;
    // The character after the prefix must be a slash: "/h/.orrery-notes" begins with "/h/.orrery"
    // but has "-" there, so it is outside.
    if (path == own || (path.size() > own.size() && path.compare(0, own.size(), own) == 0 && path[own.size()] == '/'))
      return own;
  }
  return {};
}

}  // namespace

std::string lexical_path(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to take back, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

std::vector<std::string> own_folders() {
  const char* home_value = std::getenv("HOME");
  const std::string home = home_value && home_value[0] == '/' ? lexical_path(home_value) : std::string();
  std::vector<std::string> out;
  for (std::string base :
       {env_folder("XDG_DATA_HOME", home, ".local/share"), env_folder("XDG_CONFIG_HOME", home, ".config"),
        env_folder("XDG_CACHE_HOME", home, ".cache")}) {
    // Tidied again because a home of "/" makes the fallback start with "//", which no tidied path
    // would match.
    if (!base.empty()) out.push_back(lexical_path(base + "/ai.kova.md"));
  }
  if (!home.empty() && home != "/") out.push_back(home + "/.orrery");
  return out;
}

bool in_own_folder(const std::string& path) { return !own_folder_of(lexical_path(path)).empty(); }

void tighten_own_folders(const std::string& folder) {
  const std::string path = lexical_path(folder);
  const std::string own = own_folder_of(path);
  if (own.empty()) return;
  std::string at = own;
  // Either empty or starting with a slash: "/h/.orrery/a/b" in "/h/.orrery" leaves "/a/b".
  std::string_view rest = std::string_view(path).substr(own.size());
  const uid_t me = ::geteuid();
  while (true) {
    struct stat st {};
    // A link is not followed: chmod would change whatever it points to.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) return;
    // The mask takes in setuid, setgid and sticky, so a folder at 02700 is reset too.
    if ((st.st_mode & 07777) != kPrivateFolderMode) ::chmod(at.c_str(), kPrivateFolderMode);
    if (rest.empty()) return;
    rest.remove_prefix(1);  // the "/"
    const std::size_t slash = rest.find('/');
    at += '/';
    at += rest.substr(0, slash);
    // Keeps the leading slash, which the next round removes.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
}

int make_own_folders(const std::string& path) {
  if (int code = make_private_folders(path)) return code;
  tighten_own_folders(path);
  return 0;
}

mode_t replacement_file_mode(const std::string& path) {
  struct stat st {};
  // stat follows a link, so the mode is that of the file it points to.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : kPrivateFileMode;
}

int make_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  int code = errno;
  // Only ENOENT means that a parent may be missing. EEXIST is success for a folder and an error
  // for a file.
  if (code != ENOENT) return is_folder(path) ? 0 : code;
  const std::string parent = parent_of(path);
  if (parent.empty() || parent == path) return code;
  if (int up = make_folders(parent, mode)) return up;
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  code = errno;
  // Another thread or process may have made the folder since the first try; that counts as
  // success.
  return is_folder(path) ? 0 : code;
}

}  // namespace kova::files
