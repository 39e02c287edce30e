#include "files/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova::files {
namespace {

using test_support::TempFolder;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Under the usual umask, whose modes the program's own folders must not take.
class UnderUmask022 : public ::testing::Test {
 protected:
  void SetUp() override { old_ = ::umask(022); }
  void TearDown() override { ::umask(old_); }
  mode_t old_ = 0;
};

TEST_F(UnderUmask022, PrivateFoldersAreTheUsersAloneAndExistingOnesKeepTheirMode) {
  TempFolder dir;
  ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0755), 0);
  EXPECT_EQ(make_private_folders(dir / "shared/a/b//c/"), 0);
  EXPECT_EQ(mode_of(dir / "shared"), 0755u);
  for (const char* made : {"shared/a", "shared/a/b", "shared/a/b/c"}) EXPECT_EQ(mode_of(dir / made), 0700u) << made;
  EXPECT_EQ(make_private_folders(dir / "shared/a/b/c"), 0);  // already there
  EXPECT_EQ(make_folders(dir / "open/x"), 0);
  EXPECT_EQ(mode_of(dir / "open/x"), 0755u);
  EXPECT_EQ(make_folders(""), 0);
}

TEST(ReplacementFileMode, IsTheOldFilesOrPrivate) {
  TempFolder dir;
  const std::string file = dir.write("old", "x");
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  EXPECT_EQ(replacement_file_mode(file), 0664u);
  EXPECT_EQ(replacement_file_mode(dir / "new"), 0600u);
}

TEST(MakeFolders, AFileInTheWayIsAnError) {
  TempFolder dir;
  const std::string file = dir.write("file", "x");
  EXPECT_EQ(make_private_folders(file), EEXIST);
  EXPECT_EQ(make_private_folders(file + "/below"), ENOTDIR);
}

}  // namespace
}  // namespace kova::files
