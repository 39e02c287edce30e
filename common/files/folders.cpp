#include "files/folders.h"

#include <sys/stat.h>

#include <cerrno>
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
  return parent.empty() ? "/" : std::string(parent);
}

}  // namespace

mode_t replacement_file_mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : kPrivateFileMode;
}

int make_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  int code = errno;
  if (code != ENOENT) return is_folder(path) ? 0 : code;
  const std::string parent = parent_of(path);
  if (parent.empty() || parent == path) return code;
  if (int up = make_folders(parent, mode)) return up;
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  code = errno;
  return is_folder(path) ? 0 : code;
}

}  // namespace kova::files
