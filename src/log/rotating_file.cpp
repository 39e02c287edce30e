/*
 * Appends records to one file and, when the next record would pass the size limit, renames that
 * file with a UTC stamp and opens a fresh one. The size is read from the file on opening and then
 * counted along with each write, so no write has to ask the file system. Old files are pruned at
 * start and before each rotation, so the number kept stays bounded.
 */
#include "log/rotating_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "files/folders.h"

namespace kova::log {
namespace fs = std::filesystem;

RotatingFile::RotatingFile(std::string folder, std::string name, std::uint64_t max_bytes, std::size_t keep,
                           std::time_t now)
    : folder_(std::move(folder)), name_(std::move(name)), max_bytes_(max_bytes), keep_(keep) {
  // "kova-md.log" splits into "kova-md" and ".log"; a name without a dot is all stem.
  auto dot = name_.rfind('.');
  stem_ = name_.substr(0, dot);
  extension_ = dot == std::string::npos ? "" : name_.substr(dot);
  if (int code = files::make_own_folders(folder_))
    throw std::runtime_error("cannot create the log folder " + folder_ + ": " + std::strerror(code));
  open();
  prune(keep_);
  // A file already full from an earlier run is rotated before the first record.
  if (size_ >= max_bytes_) rotate(now);
}

RotatingFile::~RotatingFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RotatingFile::open() {
  const std::string path = folder_ + "/" + name_;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, files::kPrivateFileMode);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  // A log an older version left readable by others is the user's alone from now on.
  ::fchmod(fd_, files::kPrivateFileMode);
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void RotatingFile::write(std::string_view record, std::time_t now) {
  // An empty file is not rotated, so a record larger than the limit is still written, whole, into
  // a file of its own. With a limit of 5000000, a 20-byte record at size 4999990 rotates first.
  if (size_ > 0 && size_ + record.size() > max_bytes_) rotate(now);
  const char* p = record.data();
  std::size_t left = record.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a lost record is not the caller's problem
    // A write may take just part of the record; the loop goes on with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
}

void RotatingFile::rotate(std::time_t now) {
  ::close(fd_);
  // If a later step throws, the destructor must not close the same number again.
  fd_ = -1;
  // Makes room for the file about to be renamed: to keep 3, prune to 2 first.
  prune(keep_ > 0 ? keep_ - 1 : 0);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &utc);
  // Gives names such as "kova-md_2024-05-01_10-20-30.log".
  std::string target = folder_ + "/" + stem_ + "_" + stamp + extension_;
  // Two rotations within one second must not overwrite each other.
  for (int n = 1; fs::exists(target); ++n) {
    target = folder_ + "/" + stem_ + "_" + stamp + "-" + std::to_string(n) + extension_;
  }
  std::error_code ec;
  // A failed rename is not reported; open then goes on appending to the same file.
  fs::rename(folder_ + "/" + name_, target, ec);
  open();
}

// Rotated files carry their UTC stamp in the name, so name order is age order.
void RotatingFile::prune(std::size_t keep_at_most) {
  std::vector<fs::path> rotated;
  std::error_code ec;
  const std::string prefix = stem_ + "_";
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string file = entry.path().filename().string();
    // Takes only names with this log's stem and extension, and leaves the live file and unrelated
    // files alone.
    if (file != name_ && file.rfind(prefix, 0) == 0 && file.size() > extension_.size() &&
        file.compare(file.size() - extension_.size(), extension_.size(), extension_) == 0) {
      rotated.push_back(entry.path());
    }
  }
  std::sort(rotated.begin(), rotated.end());
  while (rotated.size() > keep_at_most) {
    fs::remove(rotated.front(), ec);
    rotated.erase(rotated.begin());
  }
}

}  // namespace kova::log
