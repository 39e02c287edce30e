/*
 * Reads the whole file into memory and returns either valid UTF-8 text or a reason; an empty file
 * counts as text.
 */
#include "crash/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/utf8.h"

namespace kova {

LogRead read_log_file(const std::string& log_folder) {
  const std::string path = log_folder + "/kova-md.log";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, std::strerror(errno)};
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Closing may overwrite errno, so the read's error is saved first.
      const int error = errno;
      ::close(fd);
      return {std::nullopt, std::strerror(error)};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole text, since a character may straddle two reads.
  if (!text::is_valid_utf8(text)) return {std::nullopt, "the file is not valid UTF-8"};
  return {std::move(text), {}};
}

}  // namespace kova
