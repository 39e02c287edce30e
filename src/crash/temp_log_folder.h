/*
 * Ties a uniquely named folder in the system's temporary directory to one object's lifetime.
 */
#pragma once
// Tests: a fresh log folder that is removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kova {

class TempLogFolder {
 public:
  TempLogFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-crash-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, hence the writable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempLogFolder() { std::filesystem::remove_all(path_); }
  // A copy's destructor would delete the folder while the original still uses it.
  TempLogFolder(const TempLogFolder&) = delete;
  TempLogFolder& operator=(const TempLogFolder&) = delete;

  const std::string& path() const { return path_; }
  void write_log(std::string_view bytes) const {
    std::ofstream(path_ + "/kova-md.log", std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

}  // namespace kova
