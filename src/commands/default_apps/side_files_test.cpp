/*
 * Exercises the file helpers on real files in scratch folders, checking the returned errno, the
 * bytes on disk and what else is left in the folder.
 */
#include "commands/default_apps/side_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova::default_apps {
namespace {

using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;

// Directory iteration skips only "." and "..", so a leftover temporary is counted although its
// name starts with a dot.
std::size_t entries_in(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(ReplaceSideFile, CreatesAndReplacesWithoutLeavingTemporaries) {
  TempFolder folder;
  const std::string file = folder / "mimeapps.list";
  EXPECT_EQ(replace_side_file(file, "one\n"), 0);
  EXPECT_EQ(read_file_bytes(file), "one\n");
  EXPECT_EQ(replace_side_file(file, "two\n"), 0);
  EXPECT_EQ(read_file_bytes(file), "two\n");
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(ReplaceSideFile, KeepsTheFilesPermissions) {
  TempFolder folder;
  const std::string file = folder / "mimeapps.list";
  write_file_bytes(file, "old");
  // 0600 differs from the 0644 a new file asks for, so the check fails if the mode is not carried
  // over.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(replace_side_file(file, "new"), 0);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(ReplaceSideFile, AFailedWriteLeavesTheOldFile) {
  TempFolder folder;
  const std::string file = folder / "target";
  std::filesystem::create_directory(file);  // a folder cannot be renamed over by a file
  // This failure comes at the last step, the rename, when the temporary is already written; the
  // count below shows it was removed.
  EXPECT_EQ(replace_side_file(file, "x"), EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(entries_in(folder.path()), 1u);
  // Here the temporary itself cannot be created, because its folder does not exist.
  EXPECT_EQ(replace_side_file(folder / "missing/target", "x"), ENOENT);
}

TEST(UpdateSideFile, WritesOnlyWhenTheBytesDiffer) {
  TempFolder folder;
  const std::string file = folder / "entry.desktop";
  bool changed = false;
  EXPECT_EQ(update_side_file(file, "a", changed), 0);
  EXPECT_TRUE(changed);
  struct stat before {};
  ::stat(file.c_str(), &before);
  EXPECT_EQ(update_side_file(file, "a", changed), 0);
  EXPECT_FALSE(changed);
  struct stat after {};
  ::stat(file.c_str(), &after);
  // A replacement renames a new file into place, so an unchanged inode shows that the second call
  // left the file alone.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(update_side_file(file, "b", changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(read_file_bytes(file), "b");
}

TEST(ReadSideFile, TellsAbsentFromUnreadable) {
  TempFolder folder;
  // The odd starting value shows that an absent file sets the error to 0 rather than leaving it
  // untouched.
  int error = -1;
  EXPECT_FALSE(read_side_file(folder / "none", error));
  EXPECT_EQ(error, 0);
  // Opening a folder for reading succeeds; it is the read that fails, which covers the error path
  // after the open.
  EXPECT_FALSE(read_side_file(folder.path(), error));
  EXPECT_EQ(error, EISDIR);
  // The explicit length keeps the NUL byte, which a plain literal would cut off.
  write_file_bytes(folder / "f", std::string("a\0b", 3));
  EXPECT_EQ(read_side_file(folder / "f", error), std::string("a\0b", 3));
  EXPECT_EQ(error, 0);
}

TEST(MakeFolders, CreatesParentsAndRefusesAFileInTheWay) {
  TempFolder folder;
  EXPECT_EQ(make_folders(folder / "a/b/c"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
  EXPECT_EQ(make_folders(folder / "a/b/c"), 0);
  write_file_bytes(folder / "file", "");
  // The file in the way is the last part here, caught by the final folder check; in the next line
  // it is a parent, and mkdir itself fails.
  EXPECT_EQ(make_folders(folder / "file"), ENOTDIR);
  EXPECT_EQ(make_folders(folder / "file/sub"), ENOTDIR);
}

}  // namespace
}  // namespace kova::default_apps
