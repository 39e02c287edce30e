/*
 * Reads small files whole and replaces them by rename, passing errno values back instead of
 * throwing for system errors. An update compares the present bytes first and goes on to a
 * replacement only when they differ. A replacement writes a uniquely named temporary next to the
 * target, and removes it again when a later step fails.
 */
#include "commands/default_apps/side_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include <fmt/format.h>

namespace kova::default_apps {
namespace {

// A write may take only part of the bytes; the rest is sent in the next round. A call interrupted
// by a signal is repeated.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The process id, a counter and a random number keep processes and threads apart:
// "/c/mimeapps.list" becomes "/c/.mimeapps.list.<pid>-0-<8 hex digits>.tmp". Staying in the same
// folder matters because rename cannot cross file systems.
std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return fmt::format("{}.{}.{}-{}-{:08x}.tmp", folder, name, ::getpid(), counter++, random());
}

}  // namespace

std::optional<std::string> read_side_file(const std::string& path, int& error) {
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = errno;
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

int make_folders(const std::string& path) {
  // For "/a/b" this creates "/a" and then "/a/b". Starting at 1 skips the empty prefix before a
  // leading slash.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  // mkdir reports EEXIST for a plain file as well, so only this check tells a folder from a file
  // in its place.
  if (::stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

int replace_side_file(const std::string& path, std::string_view text) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = temporary_name(path);
    // O_EXCL refuses a name already in use, so another writer's temporary is never opened; a clash
    // gets a new name, up to 16 times.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  struct stat existing {};
  int error = 0;
  // fchmod is not subject to the umask, so the old mode carries over exactly.
  if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

int update_side_file(const std::string& path, std::string_view text, bool& changed) {
  changed = false;
  int error = 0;
  // A failed read counts as a difference, and the replacement's result then takes the place of the
  // read error.
  auto current = read_side_file(path, error);
  if (current && *current == text) return 0;
  error = replace_side_file(path, text);
  changed = error == 0;
  return error;
}

}  // namespace kova::default_apps
