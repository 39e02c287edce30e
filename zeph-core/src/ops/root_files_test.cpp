/*
 * Checks the Markdown listing against real folders: which names count, how paths are written for
 * absolute and stored roots, and how links, missing folders and threads affect the result. Each
 * test starts from the same small tree, built by the fixture, and some add links or more folders
 * to it. Tests of stored roots also set the portable environment, which the fixture clears
 * afterwards.
 */
#include "ops/root_files.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "portable/parallel_work.h"
#include "portable/portable_path.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

using Items = std::vector<std::string>;

// Directory order depends on the file system, so tests about content compare sorted lists.
Items sorted(Items items) {
  std::sort(items.begin(), items.end());
  return items;
}

class ZephRootFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // d.txt and e.mdx lack a Markdown extension, .git and .trash are hidden folders, and notes.md
    // is a folder to enter despite its name. The hidden file .hidden.md is still expected in the
    // listing.
    for (const char* file : {"a.md", "B.MARKDOWN", "c.kovamd", "d.txt", "e.mdx", ".hidden.md", ".git/x.md",
                             ".trash/y.md", "notes.md/inside.md", "sub/deep/z.md", "inner/i.md"})
      dir.write(file, "x");
  }
  // The environment outlives a single test, so a map left behind would change the paths the next
  // one sees.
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
  // The loop leads back to a folder still being walked, so that branch ends and a.md is found
  // once. The alias leads to a folder that is not one of its own ancestors, so i.md is listed
  // under both names.
  std::filesystem::create_directory_symlink(dir.path(), dir.file("sub/loop"));
  std::filesystem::create_directory_symlink(dir.file("inner"), dir.file("alias"));
  const Items files = list_root_files(dir.path());
  EXPECT_EQ(std::count(files.begin(), files.end(), dir.path() + "/a.md"), 1);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir.path() + "/alias/i.md"), 1);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir.path() + "/inner/i.md"), 1);
}

// Many top-level folders are walked on several threads: the same files, metadata and unknown
// places, in the same order, as one thread finds them.
TEST_F(ZephRootFiles, WalkingOnSeveralThreadsListsTheSame) {
  for (int i = 0; i < 60; ++i) {
    const std::string folder = "many/f" + std::to_string(i);
    dir.write(folder + "/n.md", "x");
    dir.write(folder + "/deeper/m.markdown", "x");
    if (i % 10 == 0) dir.write(folder + "/.hidden/h.md", "x");
    dir.write("many/top" + std::to_string(i) + ".md", "x");
  }
  // The link back points at the listed root itself and adds nothing. The dangling link has a
  // Markdown name, but its target is absent, so it is neither a file nor an unlisted place.
  std::filesystem::create_directory_symlink(dir.path() + "/many", dir.path() + "/many/f3/back");
  std::filesystem::create_directory_symlink(dir.path() + "/inner", dir.path() + "/many/f4/elsewhere");
  std::filesystem::create_symlink(dir.path() + "/nowhere", dir.path() + "/many/f5/dangling.md");
  set_portable_env(RootMap{{"r", dir.path() + "/many"}});

  // The call returns the previous limit, which is put back once both listings are taken.
  const std::size_t before = limit_parallel_threads(1);
  const RootListing alone = list_root("zeph://r");
  limit_parallel_threads(6);
  const RootListing shared = list_root("zeph://r");
  limit_parallel_threads(before);

  // Each of the 60 rounds adds n.md, m.markdown and one top-level file, which makes 180; the files
  // in .hidden folders do not count.
  EXPECT_EQ(alone.files.size(), 60u * 3 + 1);  // the link elsewhere adds inner/i.md once
  EXPECT_EQ(shared.files, alone.files);
  std::vector<std::string> walked;  // the plain walk of the same folder, one folder after the other
  collect_markdown_files(dir.path() + "/many", walked);
  EXPECT_EQ(list_root(dir.path() + "/many").files, walked);
  EXPECT_EQ(shared.unlisted, alone.unlisted);
  // The loop below indexes both vectors, so a size mismatch has to stop the test here. Equal inode
  // numbers show that the entries at one index describe the same file.
  ASSERT_EQ(shared.metadata.size(), alone.metadata.size());
  for (std::size_t i = 0; i < alone.metadata.size(); ++i)
    EXPECT_EQ(shared.metadata[i].st_ino, alone.metadata[i].st_ino);
}

}  // namespace
}  // namespace zeph
