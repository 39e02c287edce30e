/*
 * Gives tests a folder that lives as long as its object, plus whole-file reads and writes through
 * standard streams. The destructor restores permissions before deleting the tree and ignores
 * errors on the way.
 */
#include "test_support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kova::test_support {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "kova-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place, hence the writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Restore write permission that a test may have taken away, so the removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Setting permissions follows symbolic links, so links are skipped to leave their targets
    // alone; a directory is opened up before increment enters it.
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The iterator does not yield path_ itself.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempFolder::write(std::string_view relative, std::string_view content) const {
  const std::string target = *this / relative;
  write_file_bytes(target, content);
  return target;
}

void write_file_bytes(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kova::test_support
