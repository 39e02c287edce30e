/*
 * Creates a uniquely named folder, writes test files into it and deletes the whole tree at
 * destruction.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zeph::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zeph-core-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and `pattern`
  // holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors go into this code because a destructor must not throw; a failed removal leaves the
  // folder behind.
  std::error_code ignored;
  // Restore write permission that a test may have taken away, so the removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view relative, std::string_view content) const {
  // An absolute `relative` would replace the folder instead of extending it, since that is how
  // path's operator/ works.
  const std::filesystem::path target = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return target.string();
}

}  // namespace zeph::testing
