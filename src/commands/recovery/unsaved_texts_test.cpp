/*
 * Runs the keep, list, drop and clear functions on real temporary folders, calling them directly
 * and not through the commands. The first two tests follow entries through a round trip and check
 * order, replacement, modes and the optional hash; the last two cover refused ids and files that
 * listing must skip. Keep and drop return an optional error text, so a false result from them
 * means success.
 */
#include "commands/recovery/unsaved_texts.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

using test_support::TempFolder;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted for comparison. "tab-b.json" comes
  // before "tab_a.json" because '-' (0x2D) is below '_' (0x5F), the reverse of the tab order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnsavedTexts, KeptTextsComeBackInTabOrderAndDropLeavesNothing) {
  TempFolder temp;
  const std::string folder = recovery_folder(temp.path());
  ASSERT_FALSE(keep_unsaved_text(folder, {"tab-b", 2, "/notes/b.md", "b.md", "second\n", ""}));
  // Kept second but with position 1, so the expected order differs from the order of keeping.
  ASSERT_FALSE(keep_unsaved_text(folder, {"tab_a", 1, "", "Untitled", "first – ünïcode", ""}));
  // The same id again replaces the first text, which is why two entries are expected and not
  // three.
  ASSERT_FALSE(keep_unsaved_text(folder, {"tab-b", 2, "/notes/b.md", "b.md", "second, newer", ""}));

  auto kept = list_unsaved_texts(folder);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].tab_id, "tab_a");
  EXPECT_EQ(kept[0].path, "");
  EXPECT_EQ(kept[0].text, "first – ünïcode");
  EXPECT_EQ(kept[1].tab_id, "tab-b");
  EXPECT_EQ(kept[1].text, "second, newer");
  // Replaced whole: no temporary file stays beside the kept ones.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"tab-b.json", "tab_a.json"}));

  EXPECT_FALSE(drop_unsaved_text(folder, "tab-b"));
  EXPECT_FALSE(drop_unsaved_text(folder, "tab-b"));  // already gone: no error
  ASSERT_EQ(list_unsaved_texts(folder).size(), 1u);
  clear_unsaved_texts(folder);
  EXPECT_TRUE(list_unsaved_texts(folder).empty());
}

TEST(UnsavedTexts, KeptTextsAreTheUsersOwnAndCarryWhatTheFileHeld) {
  TempFolder temp;
  const std::string folder = recovery_folder(temp.path());
  // Under umask 022 an ordinary new folder would get 0755 and a file 0644, so the modes checked
  // below must come from the code. The umask belongs to the whole process and is put back
  // afterwards.
  const mode_t umask_before = ::umask(022);
  ASSERT_FALSE(keep_unsaved_text(folder, {"tab-1", 0, "/notes/a.md", "a.md", "typed", "ab12"}));
  ASSERT_FALSE(keep_unsaved_text(folder, {"tab-2", 1, "", "untitled", "new", ""}));
  ::umask(umask_before);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  for (const std::string& name : names_in(folder)) {
    ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
  // A folder left wider by an older run is narrowed on the next keep.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_FALSE(keep_unsaved_text(folder, {"tab-1", 0, "/notes/a.md", "a.md", "typed more", "ab12"}));
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  auto kept = list_unsaved_texts(folder);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].disk_sha256, "ab12");
  EXPECT_EQ(kept[1].disk_sha256, "");
}

TEST(UnsavedTexts, TabIdsThatCouldNameAnotherFileAreRefused) {
  TempFolder temp;
  const std::string folder = recovery_folder(temp.path());
  // These fail for being empty, for a character outside the set, or for length (200 is over the
  // limit of 128). The explicit length 3 keeps the NUL byte inside the last id.
  for (const std::string& id :
       std::vector<std::string>{"", "../escape", "a/b", "a.b", std::string(200, 'x'), std::string("a\0b", 3)}) {
    EXPECT_TRUE(keep_unsaved_text(folder, {id, 0, "", "n", "t", ""})) << id;
    EXPECT_TRUE(drop_unsaved_text(folder, id)) << id;
  }
  EXPECT_TRUE(list_unsaved_texts(folder).empty());
}

TEST(UnsavedTexts, DamagedAndForeignFilesArePassedOver) {
  TempFolder temp;
  const std::string folder = recovery_folder(temp.path());
  ASSERT_FALSE(keep_unsaved_text(folder, {"good", 0, "", "n", "t", ""}));
  // This one breaks off inside a key and fails to parse; the next is valid JSON but has a string
  // as position and a number as path.
  test_support::write_file_bytes(folder + "/cut.json", "{\"position\":0,\"path\":\"\",\"na");
  test_support::write_file_bytes(folder + "/typed.json",
                                 "{\"position\":\"0\",\"path\":1,\"name\":\"n\",\"text\":\"t\"}");
  // Passed over by its suffix, before its content is looked at.
  test_support::write_file_bytes(folder + "/notes.txt", "{}");
  auto kept = list_unsaved_texts(folder);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].tab_id, "good");
  EXPECT_TRUE(list_unsaved_texts(temp / "missing").empty());
}

}  // namespace
}  // namespace kova::commands
