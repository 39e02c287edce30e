/*
 * Runs both commands through run_body on a LibraryHome and then looks at what they left on disk:
 * the environment by loading it, the roots list byte by byte. The failure cases also pin the error
 * texts.
 */
#include "commands/library/root_links.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "command_api/run_body.h"
#include "commands/library/library_testing.h"
#include "commands/library/portable_env.h"

namespace kova::library {
namespace {

using kova::testing::run_body;
using nlohmann::json;
using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;

// One library goes through four adoptions, with the roots list overwritten by hand in between to
// set up each starting state.
TEST(AdoptRoot, CreatesTheFolderNamesItAndListsItOnce) {
  LibraryHome home;
  const std::string folder = home / "synced/notes";
  // The two extra slashes must not reach the environment: the expected entry is the plain folder.
  const shell::Answer first = run_body(zeph_adopt_root, {{"name", "notes"}, {"abs", folder + "//"}});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.value.is_null());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(load_portable_env(home.library_file()), (PortableEnv{{"notes", folder}}));
  EXPECT_EQ(read_file_bytes(home.library_file() + ".roots.json"), R"(["zeph://notes"])");

  // Again with another folder: the name moves, the list is not rewritten.
  write_file_bytes(home.library_file() + ".roots.json", R"(["/b","zeph://notes","/a","/a"])");
  // The list is unsorted and holds "/a" twice, so any rewrite through the sorting path would show
  // in the bytes.
  ASSERT_TRUE(run_body(zeph_adopt_root, {{"name", "notes"}, {"abs", home / "other"}}).ok);
  EXPECT_EQ(load_portable_env(home.library_file()), (PortableEnv{{"notes", home / "other"}}));
  EXPECT_EQ(read_file_bytes(home.library_file() + ".roots.json"), R"(["/b","zeph://notes","/a","/a"])");

  // Here the reference is missing, so the list is written again: sorted, with both "/a" entries
  // kept. The name also shows that spaces and colons are allowed.
  write_file_bytes(home.library_file() + ".roots.json", R"(["/b","/a","/a"])");
  ASSERT_TRUE(run_body(zeph_adopt_root, {{"name", "Mes notes: 2"}, {"abs", home / "x"}}).ok);
  EXPECT_EQ(read_file_bytes(home.library_file() + ".roots.json"), R"(["/a","/a","/b","zeph://Mes notes: 2"])");
  // Text that does not parse is treated as an empty list, so the new reference ends up alone in
  // it.
  write_file_bytes(home.library_file() + ".roots.json", "{not an array");
  ASSERT_TRUE(run_body(zeph_adopt_root, {{"name", "y"}, {"abs", home / "y"}}).ok);
  EXPECT_EQ(read_file_bytes(home.library_file() + ".roots.json"), R"(["zeph://y"])");
}

TEST(AdoptRoot, RefusesBadNamesBeforeAnyFolderIsMade) {
  LibraryHome home;
  // The explicit length 5 keeps the zero byte and the "x" after it; without it the string would
  // end at "nul" and be a good name.
  for (const std::string& name :
       std::vector<std::string>{"", "a/b", "a\\b", ".", "..", "tab\there", std::string("nul\0x", 5), "del\x7f"}) {
    // All the names share one target folder, so the single check after the loop covers each
    // refusal.
    const shell::Answer answer = run_body(zeph_adopt_root, {{"name", name}, {"abs", home / "never"}});
    EXPECT_EQ(answer.error, "adopt: bad root name '" + name + "'");
  }
  EXPECT_FALSE(std::filesystem::exists(home / "never"));
  // Only the exact names "." and ".." are refused, not every name made of dots.
  EXPECT_TRUE(is_acceptable_root_name("..."));
  EXPECT_TRUE(is_acceptable_root_name("Résumé"));
}

TEST(AdoptRoot, ReportsFolderAndSaveFailures) {
  LibraryHome home;
  write_file_bytes(home / "file", "x");
  // "file" is a regular file, so no folder can be made below it.
  EXPECT_EQ(run_body(zeph_adopt_root, {{"name", "n"}, {"abs", home / "file/sub"}}).error,
            "adopt: create '" + (home / "file/sub") + "': Not a directory (os error 20)");
  // No file can be created at this place under /proc, so the folder is made but saving the
  // environment fails. Only the start of the message is compared.
  home.env.set("KOVA_ZEPH_ORRERY_LIB", "/proc/self/kova-test.orrery");
  const shell::Answer answer = run_body(zeph_adopt_root, {{"name", "n"}, {"abs", home / "ok"}});
  EXPECT_TRUE(answer.error.starts_with("adopt: save '/proc/self/kova-test.orrery.env.json': ")) << answer.error;
}

// The rows run in order on one environment. The refused ones must leave it unchanged, or the last
// row would no longer find the old folder.
TEST(RelinkRoot, MovesTheNameToAnExistingFolder) {
  LibraryHome home;
  std::filesystem::create_directories(home / "moved");
  write_file_bytes(home / "a-file", "x");
  // This folder need not exist: the old folder is compared as text only.
  write_file_bytes(home.library_file() + ".env.json", "{\"Notes\": \"/data/users/Someone/Notes\"}");
  const struct {
    std::string from, to, expected;
    bool ok;
  } cases[] = {
      {"/data/users/someone/notes/", home / "a-file", "relink: '" + (home / "a-file") + "' is not a folder", false},
      {"/data/users/someone/notes", home / "missing/", "relink: '" + (home / "missing") + "' is not a folder", false},
      {"/data/users/Someone/Nötes", home / "moved", "relink: no charted root at '/data/users/Someone/Nötes'", false},
      {"/DATA/users/someone/NOTES\\", home / "moved/", "Notes", true},
  };
  // The row with "ö" fails because that letter takes two bytes in UTF-8, 26 bytes against 25. The
  // last row matches despite its other case and its trailing backslash.
  for (const auto& c : cases) {
    const shell::Answer answer = run_body(zeph_relink_root, {{"from", c.from}, {"to", c.to}});
    EXPECT_EQ(answer.ok, c.ok) << c.from;
    EXPECT_EQ(c.ok ? answer.value.get<std::string>() : answer.error, c.expected);
  }
  EXPECT_EQ(load_portable_env(home.library_file()), (PortableEnv{{"Notes", home / "moved"}}));
}

}  // namespace
}  // namespace kova::library
