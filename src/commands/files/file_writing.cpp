#include "commands/files/file_writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "files/folders.h"
#include "files/plain_open.h"

namespace kova::commands {
namespace {

constexpr std::string_view kTempMarker = ".kova-write-";

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{:012x}", rng() & 0xFFFFFFFFFFFFULL);
}

// Writes all of `bytes`; returns errno, or -1 for a write that took nothing.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string write_error_text(int code) {
  return code == -1 ? std::string("failed to write whole buffer") : os_error_text(code);
}

struct TempFile {
  std::string path;
  std::optional<std::string> error;
  int open_errno = 0;
};

// A new, empty temporary file in the folder `dir` (taken from `dir_fd`) for the file `name`.
OpenedTemp open_temp_in(int dir_fd, const std::string& dir, std::string_view name) {
  // A shortened name keeps the temporary name within the file system's limit.
  const std::string base(name.substr(0, 64));
  OpenedTemp opened;
  for (int attempt = 0; attempt < 16; ++attempt) {
    opened.path = join_path(dir, fmt::format(".{}{}{}", base, kTempMarker, random_suffix()));
    // A new file is the user's alone whatever the umask; a replaced one takes its old mode.
    opened.fd = ::openat(dir_fd, opened.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         files::kPrivateFileMode);
    if (opened.fd >= 0) return opened;
    opened.error = errno;
    if (errno != EEXIST) break;
  }
  return opened;
}

// A flushed temporary file in `dir` (taken from `dir_fd`) for the file `name`, holding
// `bytes`, with `mode` when given.
TempFile write_temp_in(int dir_fd, const std::string& dir, std::string_view name, std::string_view bytes,
                       std::optional<mode_t> mode) {
  TempFile temp;
  OpenedTemp opened = open_temp_in(dir_fd, dir, name);
  temp.path = opened.path;
  const int fd = opened.fd;
  if (fd < 0) {
    temp.open_errno = opened.error;
    temp.error = os_error_text(opened.error);
    return temp;
  }
  int code = 0;
  if (mode && ::fchmod(fd, *mode) != 0) code = errno;
  if (!code) code = write_all(fd, bytes);
  if (!code && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && !code) code = errno;
  if (code) {
    ::unlinkat(dir_fd, temp.path.c_str(), 0);
    temp.error = write_error_text(code);
  }
  return temp;
}

TempFile write_temp_beside(const std::string& target, std::string_view bytes, std::optional<mode_t> mode) {
  return write_temp_in(AT_FDCWD, parent_part(target).value_or(""), last_component(target), bytes, mode);
}

// Writes `bytes` into the open file, flushes and closes it.
std::optional<std::string> write_through(int fd, std::string_view bytes) {
  int code = write_all(fd, bytes);
  if (!code && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && !code) code = errno;
  if (code) return write_error_text(code);
  return std::nullopt;
}

// The last resort when the folder refuses new files but the file itself is writable.
std::optional<std::string> overwrite_in_place(const std::string& path, std::string_view bytes) {
  const files::Opened opened = files::open_plain(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (opened.special) return files::special_file_text(path);
  if (opened.fd < 0) return os_error_text(opened.error);
  return write_through(opened.fd, bytes);
}

}  // namespace

void sync_folder_of(const std::string& path) {
  std::string dir = parent_part(path).value_or("");
  if (dir.empty()) dir.push_back('.');
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The file a path leads to: writing through a link keeps the link.
std::string resolve_link(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) return real;
  }
  return path;
}

OpenedTemp open_temp_beside(const std::string& target) {
  return open_temp_in(AT_FDCWD, parent_part(target).value_or(""), last_component(target));
}

bool is_temporary_write_name(std::string_view name) {
  return !name.empty() && name.front() == '.' && name.find(kTempMarker) != std::string_view::npos;
}

namespace {

std::optional<std::string> replace_with_mode(const std::string& path, std::string_view bytes,
                                             std::optional<mode_t> forced_mode) {
  if (path.empty()) return os_error_text(ENOENT);
  if (path.back() == '/') return os_error_text(EISDIR);
  const std::string target = resolve_link(path);
  // The program's own files (conversations, notes, sync state, caches) are private even when an
  // older version or another umask left them readable.
  const bool own = files::in_own_folder(target);
  if (own) forced_mode = files::kPrivateFileMode;

  std::optional<mode_t> mode = forced_mode;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return os_error_text(EISDIR);
    // A pipe or a device is never replaced, and writing into one could wait forever.
    if (files::is_special_file(st.st_mode)) return files::special_file_text(path);
    if (!forced_mode) mode = st.st_mode & 07777;
  }

  TempFile temp = write_temp_beside(target, bytes, mode);
  if (temp.error) {
    if (exists && (temp.open_errno == EACCES || temp.open_errno == EPERM)) return overwrite_in_place(target, bytes);
    return temp.error;
  }
  if (::rename(temp.path.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.path.c_str());
    return os_error_text(code);
  }
  sync_folder_of(target);
  if (own) {
    if (auto parent = parent_part(target)) files::tighten_own_folders(*parent);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes) {
  return replace_with_mode(path, bytes, std::nullopt);
}

std::optional<std::string> replace_private_file(const std::string& path, std::string_view bytes) {
  return replace_with_mode(path, bytes, 0600);
}

CreateOutcome create_file_exclusively(const std::string& path, std::string_view bytes) {
  CreateOutcome outcome;
  if (path.empty()) {
    outcome.error = os_error_text(ENOENT);
    return outcome;
  }
  if (path.back() == '/') {
    outcome.error = os_error_text(EISDIR);
    return outcome;
  }
  TempFile temp = write_temp_beside(path, bytes, std::nullopt);
  if (temp.error) {
    outcome.error = temp.error;
    return outcome;
  }
  const int code = rename_no_replace(temp.path, path);
  if (code) {
    ::unlink(temp.path.c_str());
    if (code == EEXIST) {
      outcome.result = CreateResult::existed;
    } else {
      outcome.error = os_error_text(code);
    }
    return outcome;
  }
  sync_folder_of(path);
  if (auto parent = parent_part(path)) files::tighten_own_folders(*parent);
  return outcome;
}

int make_dirs(const std::string& path) { return files::make_own_folders(path); }

int rename_no_replace(const std::string& from, const std::string& to) {
  return rename_no_replace_at(AT_FDCWD, from, AT_FDCWD, to);
}

int rename_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int code = errno;
  if (code != EINVAL && code != ENOSYS) return code;
  // File systems without the flag: a hard link cannot replace either.
  struct stat st;
  if (::fstatat(from_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno == EPERM ? code : errno;
    ::unlinkat(from_dir, from.c_str(), 0);
    return 0;
  }
  return code;
}

std::optional<std::string> replace_file_at(int dir_fd, const std::string& name, std::string_view bytes) {
  if (name.empty() || name.find('/') != std::string::npos) return os_error_text(EINVAL);
  std::optional<mode_t> mode;
  struct stat st;
  const bool exists = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return os_error_text(EISDIR);
    if (!S_ISREG(st.st_mode)) return files::special_file_text(name);
    mode = st.st_mode & 07777;
  }

  TempFile temp = write_temp_in(dir_fd, "", name, bytes, mode);
  if (temp.error) {
    if (!exists || (temp.open_errno != EACCES && temp.open_errno != EPERM)) return temp.error;
    const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return os_error_text(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return files::special_file_text(name);
    }
    return write_through(fd, bytes);
  }
  // renameat replaces whatever is at the name by then, a link included, and never follows it.
  if (::renameat(dir_fd, temp.path.c_str(), dir_fd, name.c_str()) != 0) {
    const int code = errno;
    ::unlinkat(dir_fd, temp.path.c_str(), 0);
    return os_error_text(code);
  }
  ::fsync(dir_fd);
  return std::nullopt;
}

}  // namespace kova::commands
