#include "commands/cloud/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "commands/files/file_writing.h"

namespace kova::cloud {
namespace {

using commands::os_error_text;

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{:012x}", rng() & 0xFFFFFFFFFFFFULL);
}

std::string resolve_link(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) return real;
  }
  return path;
}

void sync_folder_of(const std::string& path) {
  const std::string dir = commands::parent_part(path).value_or("");
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::variant<StagedFile, std::string> StagedFile::begin(const std::string& target_path) {
  if (target_path.empty()) return os_error_text(ENOENT);
  if (target_path.back() == '/') return os_error_text(EISDIR);
  const std::string target = resolve_link(target_path);
  const std::string dir = commands::parent_part(target).value_or("");
  commands::make_dirs(dir);
  const std::string base(commands::last_component(target));
  for (int attempt = 0; attempt < 16; ++attempt) {
    // The file writer's temporary-name pattern, which the folder watchers pass over.
    std::string temp = commands::join_path(dir, fmt::format(".{}.kova-write-{}", base, random_suffix()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return StagedFile(fd, target, std::move(temp));
    if (errno != EEXIST) return os_error_text(errno);
  }
  return os_error_text(EEXIST);
}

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
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? os_error_text(errno) : os_error_text(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> StagedFile::commit() {
  struct stat old;
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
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
