/*
 * Builds a file's new content in a temporary file and swaps it in with a rename. begin() opens the
 * temporary file, append() may be called many times, and commit() ends the work. An open
 * descriptor marks the file as unfinished, and the destructor then deletes it.
 */
#include "commands/cloud/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "commands/files/file_writing.h"

namespace kova::cloud {

using commands::os_error_text;
using commands::resolve_link;
using commands::sync_folder_of;

std::variant<StagedFile, std::string> StagedFile::begin(const std::string& target_path) {
  // Both refusals come before any folder is made, so a bad path leaves nothing on disk.
  if (target_path.empty()) return os_error_text(ENOENT);
  if (target_path.back() == '/') return os_error_text(EISDIR);
  const std::string target = resolve_link(target_path);
  commands::make_dirs(commands::parent_part(target).value_or(""));
  commands::OpenedTemp temp = commands::open_temp_beside(target);
  if (temp.fd < 0) return os_error_text(temp.error);
  return StagedFile(temp.fd, target, std::move(temp.path));
}

// The source's descriptor becomes -1, so its destructor neither closes nor unlinks what now
// belongs to the new object.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)), temp_path_(std::move(other.temp_path_)) {}

StagedFile::~StagedFile() { abandon(); }

void StagedFile::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_path_.c_str());
  fd_ = -1;
}

std::optional<std::string> StagedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked; the loop drops those and sends the rest.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? os_error_text(errno) : os_error_text(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> StagedFile::commit() {
  struct stat old;
  // Only a regular file passes on its mode; 07777 keeps the permission bits and drops the file
  // type.
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
  // The data is synced before the rename, so the target's name never points at content not yet
  // flushed. The first error is the one kept.
  int code = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !code) code = errno;
  fd_ = -1;
  if (!code && ::rename(temp_path_.c_str(), target_.c_str()) != 0) code = errno;
  if (code) {
    ::unlink(temp_path_.c_str());
    return os_error_text(code);
  }
  sync_folder_of(target_);
  return std::nullopt;
}

}  // namespace kova::cloud
