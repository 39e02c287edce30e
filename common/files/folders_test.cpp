/*
 * Runs the folder functions on real folders in a temporary place and reads the resulting modes
 * back with stat. The fixtures fix the umask at 022, so that expected modes don't depend on who
 * runs the tests, and point HOME and the XDG variables into the temporary folder. Both settings
 * belong to the whole process, so each fixture saves what it found and puts it back afterwards.
 */
#include "files/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova::files {
namespace {

using test_support::TempFolder;

// Gives 0 for a path that can't be read, so a folder that was never made fails the comparison with
// its expected mode.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Under the usual umask, whose modes the program's own folders must not take.
class UnderUmask022 : public ::testing::Test {
 protected:
  // umask returns the mask it replaces, which is the one to restore.
  void SetUp() override { old_ = ::umask(022); }
  void TearDown() override { ::umask(old_); }
  mode_t old_ = 0;
};

TEST_F(UnderUmask022, PrivateFoldersAreTheUsersAloneAndExistingOnesKeepTheirMode) {
  TempFolder dir;
  ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0755), 0);
  // The doubled and trailing slashes check that finding the parent skips empty components.
  EXPECT_EQ(make_private_folders(dir / "shared/a/b//c/"), 0);
  EXPECT_EQ(mode_of(dir / "shared"), 0755u);
  // 0700 has no bits that umask 022 would remove, so the mode arrives whole.
  for (const char* made : {"shared/a", "shared/a/b", "shared/a/b/c"}) EXPECT_EQ(mode_of(dir / made), 0700u) << made;
  EXPECT_EQ(make_private_folders(dir / "shared/a/b/c"), 0);  // already there
  EXPECT_EQ(make_folders(dir / "open/x"), 0);
  // The default 0777 less 022 leaves 0755.
  EXPECT_EQ(mode_of(dir / "open/x"), 0755u);
  EXPECT_EQ(make_folders(""), 0);
}

TEST(ReplacementFileMode, IsTheOldFilesOrPrivate) {
  TempFolder dir;
  const std::string file = dir.write("old", "x");
  // Set by chmod because the umask could take the group's write bit from a newly created file.
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  EXPECT_EQ(replacement_file_mode(file), 0664u);
  EXPECT_EQ(replacement_file_mode(dir / "new"), 0600u);
}

TEST(MakeFolders, AFileInTheWayIsAnError) {
  TempFolder dir;
  const std::string file = dir.write("file", "x");
  // mkdir reports EEXIST for a file as it does for a folder; the folder check afterwards tells
  // them apart.
  EXPECT_EQ(make_private_folders(file), EEXIST);
  // ENOTDIR is not ENOENT, so no attempt is made to create the parent.
  EXPECT_EQ(make_private_folders(file + "/below"), ENOTDIR);
}

// The environment of one run: a home and data folders of its own.
class OwnFolders : public UnderUmask022 {
 protected:
  void SetUp() override {
    UnderUmask022::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      // nullopt marks a variable that was unset, which must be unset again rather than left as an
      // empty string.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    UnderUmask022::TearDown();
  }
  std::string home() const { return dir_ / "home"; }
  // Folders made at 0755, as an older version or another umask left them.
  void shared(const std::string& path) const { ASSERT_EQ(make_folders(path, 0755), 0) << path; }
  TempFolder dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(OwnFolders, AreTheDataSettingsAndCacheFoldersAndTheLibraries) {
  // The order is part of the check. Data follows XDG_DATA_HOME, while settings and cache fall back
  // to the home because their variables are unset.
  EXPECT_EQ(own_folders(), (std::vector<std::string>{dir_ / "data/ai.kova.md", home() + "/.config/ai.kova.md",
                                                     home() + "/.cache/ai.kova.md", home() + "/.orrery"}));
  EXPECT_TRUE(in_own_folder(home() + "/.orrery"));
  EXPECT_TRUE(in_own_folder(dir_ / "data/ai.kova.md/kova-ai/conversations/a.json"));
  // Shares the own folder's text as a prefix but is a sibling of it.
  EXPECT_FALSE(in_own_folder(home() + "/.orrery-notes/a.md"));
  // The ".." is taken back before the comparison, which leaves Notes under the home.
  EXPECT_FALSE(in_own_folder(home() + "/.orrery/../Notes/a.md"));
  EXPECT_FALSE(in_own_folder("relative/.orrery"));
  EXPECT_EQ(lexical_path("/a//b/./c/../d/"), "/a/b/d");
}

TEST_F(OwnFolders, ExistingFoldersOnTheWayAreTightenedAndNothingElse) {
  const std::string data = dir_ / "data/ai.kova.md";
  shared(data + "/kova-ai/conversations");
  shared(home() + "/.orrery/kova-md-ai");
  shared(home() + "/Notes/sub");
  EXPECT_EQ(make_own_folders(data + "/kova-ai/conversations"), 0);
  for (const std::string& path : {data, data + "/kova-ai", data + "/kova-ai/conversations"})
    EXPECT_EQ(mode_of(path), 0700u) << path;
  EXPECT_EQ(mode_of(dir_ / "data"), 0755u);  // above the own folder
  // Called directly because the call above walked only the data folder's chain; the libraries'
  // folder is still at 0755.
  tighten_own_folders(home() + "/.orrery/kova-md-ai");
  EXPECT_EQ(mode_of(home() + "/.orrery"), 0700u);
  EXPECT_EQ(mode_of(home() + "/.orrery/kova-md-ai"), 0700u);
  // Outside the own folders, or out of them by "..", nothing changes; the home least of all.
  tighten_own_folders(home() + "/Notes/sub");
  // Becomes the Notes folder under the home before any own folder is looked for, so the walk never
  // starts.
  tighten_own_folders(home() + "/.orrery/../Notes");
  for (const std::string& path : {home(), home() + "/Notes", home() + "/Notes/sub"})
    EXPECT_EQ(mode_of(path), 0755u) << path;
}

TEST_F(OwnFolders, ALinkInsideIsNotFollowed) {
  shared(home() + "/elsewhere");
  shared(home() + "/.orrery");
  ASSERT_EQ(::symlink((home() + "/elsewhere").c_str(), (home() + "/.orrery/linked").c_str()), 0);
  tighten_own_folders(home() + "/.orrery/linked");
  // The walk goes from the top down, so the own folder is tightened before the link stops it.
  EXPECT_EQ(mode_of(home() + "/.orrery"), 0700u);
  EXPECT_EQ(mode_of(home() + "/elsewhere"), 0755u);
}

}  // namespace
}  // namespace kova::files
