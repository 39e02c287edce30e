/*
 * Wraps POSIX file calls and reports failure as an empty optional or as a Failure holding the
 * system's error text. Paths with an embedded NUL are turned away first, because c_str() would end
 * there and name another file. Replacing writes go to a temporary neighbour, which is synced and
 * closed before the rename puts it in place.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "files/folders.h"

namespace zeph {

std::string os_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::optional<struct stat> file_status(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt read before any byte arrives, so the call is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

Status replace_file(const std::string& path, std::string_view content) {
  if (path.find('\0') != std::string::npos) return Failure{os_error_text(EINVAL)};
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kova::files::kPrivateFileMode);
  if (fd < 0) return Failure{os_error_text(errno)};
  ::fchmod(fd, kova::files::replacement_file_mode(path));
  // The caller's errno is copied into `error` before close and unlink run, since either may
  // overwrite it.
  const auto fail = [&](int error) -> Status {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Failure{os_error_text(error)};
  };
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t put = ::write(fd, content.data() + written, content.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail(errno);
    // write may accept only part of the data; the next call starts after it.
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(fd) != 0) return fail(errno);
  // From here on `fail` is not used, as it would close the descriptor twice.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Failure{os_error_text(error)};
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Failure{os_error_text(error)};
  }
  return ok_status();
}

}  // namespace zeph
