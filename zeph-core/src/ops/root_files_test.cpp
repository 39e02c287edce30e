#include "ops/root_files.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "portable/portable_path.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

using Items = std::vector<std::string>;

Items sorted(Items items) {
  std::sort(items.begin(), items.end());
  return items;
}

class ZephRootFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"a.md", "B.MARKDOWN", "c.kovamd", "d.txt", "e.mdx", ".hidden.md", ".git/x.md",
                             ".trash/y.md", "notes.md/inside.md", "sub/deep/z.md", "inner/i.md"})
      dir.write(file, "x");
  }
  void TearDown() override { set_portable_env({}); }
  kova::test_support::TempFolder dir;
};

TEST_F(ZephRootFiles, AbsoluteRootListsAbsolutePaths) {
  const std::string r = dir.path();
  EXPECT_EQ(sorted(list_root_files(r)), sorted({r + "/.hidden.md", r + "/B.MARKDOWN", r + "/a.md", r + "/c.kovamd",
                                                r + "/inner/i.md", r + "/notes.md/inside.md", r + "/sub/deep/z.md"}));
}

TEST_F(ZephRootFiles, FolderFilesComeBeforeLaterEntries) {
  const Items files = list_root_files(dir.path() + "/sub");
  EXPECT_EQ(files, Items{dir.path() + "/sub/deep/z.md"});
}

TEST_F(ZephRootFiles, StoredRootListsStoredPathsAndNestedRootsWin) {
  set_portable_env({{"notes", dir.path() + "/"}, {"inner", dir.path() + "/inner"}});
  EXPECT_EQ(sorted(list_root_files("zeph://notes")),
            sorted({"zeph://notes/.hidden.md", "zeph://notes/B.MARKDOWN", "zeph://notes/a.md", "zeph://notes/c.kovamd",
                    "zeph://inner/i.md", "zeph://notes/notes.md/inside.md", "zeph://notes/sub/deep/z.md"}));
}

TEST_F(ZephRootFiles, MissingFoldersAndUnknownRootsListNothing) {
  EXPECT_TRUE(list_root_files(dir.file("absent")).empty());
  EXPECT_TRUE(list_root_files("zeph://unknown").empty());
}

TEST_F(ZephRootFiles, FolderLinksAreFollowedAndCyclesEnd) {
  std::filesystem::create_directory_symlink(dir.path(), dir.file("sub/loop"));
  std::filesystem::create_directory_symlink(dir.file("inner"), dir.file("alias"));
  const Items files = list_root_files(dir.path());
  EXPECT_EQ(std::count(files.begin(), files.end(), dir.path() + "/a.md"), 1);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir.path() + "/alias/i.md"), 1);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir.path() + "/inner/i.md"), 1);
}

}  // namespace
}  // namespace zeph
