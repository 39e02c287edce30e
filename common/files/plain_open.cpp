// open_plain: a stat before the open for writes (a FIFO opened for writing with O_NONBLOCK and no
// reader fails with ENXIO instead of showing what it is), O_NONBLOCK on the open itself, and an
// fstat of what was opened, so a file swapped in between is caught too.

#include "files/plain_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kova::files {

bool is_special_file(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode); }

std::string special_file_text(const std::string& path) { return "not a regular file: " + path; }

Opened open_plain(const std::string& path, int flags, mode_t mode) {
  Opened out;
  struct stat st;
  const bool follow = (flags & O_NOFOLLOW) == 0;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && is_special_file(st.st_mode)) {
    out.special = true;
    return out;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    out.error = errno;
    // What a non-blocking open reports for a FIFO without a reader put in since the stat.
    if (out.error == ENXIO) {
      out.error = 0;
      out.special = true;
    }
    return out;
  }
  if (::fstat(fd, &st) != 0) {
    out.error = errno;
    ::close(fd);
    return out;
  }
  if (is_special_file(st.st_mode)) {
    out.special = true;
    ::close(fd);
    return out;
  }
  if ((flags & O_NONBLOCK) == 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      out.error = errno;
      ::close(fd);
      return out;
    }
  }
  out.fd = fd;
  return out;
}

}  // namespace kova::files
