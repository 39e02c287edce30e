#pragma once
// An append-only log file that is renamed aside before it would grow past its limit.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kova::log {

class RotatingFile {
 public:
  // Opens (creating folder and file); rotates at once when the file is already full,
  // and deletes rotated files beyond `keep`. Throws when the file cannot be opened.
  RotatingFile(std::string folder, std::string name, std::uint64_t max_bytes, std::size_t keep, std::time_t now);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Writes one whole record; a record is never split across files.
  void write(std::string_view record, std::time_t now);
  int fd() const { return fd_; }

 private:
  void open();
  void rotate(std::time_t now);
  void prune(std::size_t keep_at_most);

  std::string folder_, name_, stem_, extension_;
  std::uint64_t max_bytes_;
  std::size_t keep_;
  std::uint64_t size_ = 0;
  int fd_ = -1;
};

}  // namespace kova::log
