#pragma once
// For tests: a fresh folder under the system's temporary folder, removed with everything in it,
// and direct file access that does not go through the code under test. One owner, one thread.

#include <string>
#include <string_view>

namespace kova::test_support {

class TempFolder {
 public:
  TempFolder();  // throws when no folder can be made
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  std::string file(std::string_view relative) const { return *this / relative; }
  // Writes `content` to `relative`, creating the folders on the way; returns the full path.
  std::string write(std::string_view relative, std::string_view content) const;

 private:
  std::string path_;
};

// Writes the file whole, creating its folders.
void write_file_bytes(const std::string& path, std::string_view bytes);

// The file's bytes, empty when it cannot be read.
std::string read_file_bytes(const std::string& path);

}  // namespace kova::test_support
