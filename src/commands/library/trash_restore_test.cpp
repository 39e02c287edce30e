/*
 * Checks the text-only parts on fixed inputs, namely path comparison, record parsing and the
 * choice of the newest item, and then takes a real file through the trash and back.
 */
#include "commands/library/trash_restore.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/files/trash.h"
#include "commands/library/library_testing.h"

namespace kova::library {
namespace {

using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;

// Expected values follow from text alone: the ".." row is unequal although both paths could name
// the same file.
TEST(SamePath, ComparesComponentByComponent) {
  const struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"c:/Users/someone//Notes/a.md", "C:\\Users\\someone\\Notes\\a.md", true},
      {"C:\\Users\\someone\\notes\\a.md", "C:\\Users\\someone\\Notes\\a.md", false},
      {"/home/u/./n/a.md", "/home/u/n/a.md", true},
      {"/home/u/n/", "/home/u/n", true},
      {"./a", "a", false},
      {"/a", "a", false},
      {"\\\\?\\C:\\a", "C:\\a", false},
      {"/home/u/../a", "/home/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
}

TEST(ParseTrashInfo, ReadsPathAndDate) {
  const auto item =
      parse_trash_info("[Trash Info]\nPath=/home/u/My%20notes/a%25.md\nDeletionDate=2024-05-01T10:00:00\n", "/");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->original_path, "/home/u/My notes/a%.md");
  // A relative path is completed with the given top folder.
  const auto later = parse_trash_info("[Trash Info]\nPath=rel/b.md\nDeletionDate=2024-05-01T11:00:00\n", "/mnt/usb");
  EXPECT_EQ(later->original_path, "/mnt/usb/rel/b.md");
  // Dates are read as local time, so the test compares two of them an hour apart and does not
  // depend on the machine's time zone.
  EXPECT_EQ(later->deleted_at - item->deleted_at, 3600);
  // A Path line counts only after the "[Trash Info]" header.
  EXPECT_FALSE(parse_trash_info("Path=/a\n", "/"));
  EXPECT_FALSE(parse_trash_info("[Other]\nPath=/a\n", "/"));
}

TEST(NewestItem, PrefersTheLatestAndOnATieTheLastListed) {
  const std::vector<TrashItem> items = {
      {"e1", "i1", "/n/a.md", 100},  {"e2", "i2", "/n/a.md", 200}, {"e3", "i3", "/n/b.md", 300},
      {"e4", "i4", "/n//a.md", 200}, {"e5", "i5", "/n/a.md", 150},
  };
  // e2 and e4 tie at 200 and e4 is listed later, its double slash making no difference. e5 comes
  // last but is older, and e3 has another path.
  EXPECT_EQ(newest_item_from(items, "/n/a.md")->entry, "e4");
  EXPECT_FALSE(newest_item_from(items, "/n/c.md"));
}

TEST(TrashRestore, BringsBackWhatMoveToTrashTook) {
  LibraryHome home;
  const std::string doc = home / "notes/a.md";
  write_file_bytes(doc, "first");
  ASSERT_FALSE(commands::move_to_trash(doc));
  write_file_bytes(doc, "second");
  // Both deletions can fall within one second. The age of their records then puts this one last,
  // and the tie rule picks it.
  ASSERT_FALSE(commands::move_to_trash(doc));

  auto items = list_trash(trash_folders_for(doc));
  ASSERT_TRUE(items.ok()) << items.error();
  ASSERT_EQ(items.value().size(), 2u);
  const auto newest = newest_item_from(items.value(), doc);
  ASSERT_TRUE(newest);

  write_file_bytes(doc, "in the way");
  EXPECT_EQ(restore_item(*newest), "cannot restore " + doc + ": something already exists there");
  std::filesystem::remove(doc);
  // With its parent folder gone too, the restore has to create "notes" again before moving the
  // file.
  std::filesystem::remove_all(home / "notes");  // the folder comes back too
  ASSERT_FALSE(restore_item(*newest));
  EXPECT_EQ(read_file_bytes(doc), "second");
  EXPECT_FALSE(std::filesystem::exists(newest->info_file));
  // The first deletion stays in the trash; only the restored item and its record are gone.
  EXPECT_EQ(list_trash(trash_folders_for(doc)).value().size(), 1u);
}

}  // namespace
}  // namespace kova::library
