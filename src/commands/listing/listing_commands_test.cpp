/*
 * Checks the listing functions against real temporary folders, and the sorting, time and JSON
 * rules on hand-made records. run_body calls a command with JSON arguments where the command's own
 * answer or error text matters.
 */
#include "commands/listing/listing_commands.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "command_api/run_body.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using kova::testing::run_body;
using test_support::TempFolder;
using test_support::write_file_bytes;

std::vector<std::string> names(const std::vector<DirEntryInfo>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(ListDir, FoldersFirstThenLowerCaseBytesHiddenLeftOut) {
  TempFolder dir;
  fs::create_directories(dir / "beta");
  fs::create_directories(dir / "Alpha");
  fs::create_directories(dir / "other");
  // Lower-casing comes before the byte comparison, so "A.md" counts as "a.md" and follows "_x.md"
  // (0x5F before 0x61). The accented name starts with byte 0xC3 and comes after "z" (0x7A), which
  // holds only if bytes compare as unsigned.
  for (const char* f : {"b.txt", "A.md", "_x.md", ".hidden", "\xC3\x89t\xC3\xA9.md", "z.md", "10.md"})
    write_file_bytes(dir / f, "12345");
  fs::create_directory_symlink(dir / "other", dir / "link");
  auto listed = list_folder(dir.path() + "/");
  ASSERT_TRUE(std::holds_alternative<std::vector<DirEntryInfo>>(listed));
  const auto& entries = std::get<std::vector<DirEntryInfo>>(listed);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"Alpha", "beta", "other", "10.md", "_x.md", "A.md", "b.txt",
                                                      "link", "z.md", "\xC3\x89t\xC3\xA9.md"}));
  for (const auto& e : entries) {
    EXPECT_EQ(e.path, dir.path() + "/" + e.name);  // no doubled separator after a given "/"
    if (e.is_dir) {
      EXPECT_EQ(e.size, 0u);
    }
    if (e.name == "A.md") {
      EXPECT_EQ(e.size, 5u);
    }
    if (e.name == "link") {
      EXPECT_FALSE(e.is_dir);
    }
    // Files made just now must have a recent time; 0 would mean that neither time was usable.
    EXPECT_GT(e.created, 1'600'000'000u);
  }
}

TEST(ListDir, KeepsEnumerationOrderForEqualKeys) {
  // Three names share the key "readme.md", so only a stable sort keeps them in the given order
  // behind the folder.
  std::vector<DirEntryInfo> entries{{"Readme.md", "1", false, 0, 0},
                                    {"README.md", "2", false, 0, 0},
                                    {"dir", "3", true, 0, 0},
                                    {"readme.md", "4", false, 0, 0}};
  sort_dir_entries(entries);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"dir", "Readme.md", "README.md", "readme.md"}));
}

TEST(ListDir, RecordKeysComeInOrder) {
  const auto json = write_dir_entries({{"a.md", "/n/a.md", false, 3, 7}});
  EXPECT_EQ(json.dump(), R"([{"name":"a.md","path":"/n/a.md","is_dir":false,"size":3,"created":7}])");
}

TEST(ListDir, CreatedFallsBackForTimesBefore1970) {
  struct statx meta {};
  meta.stx_mask = STATX_BTIME | STATX_MTIME;
  meta.stx_btime.tv_sec = -5;
  meta.stx_mtime.tv_sec = 1'700'000'000;
  // The fraction is dropped, not rounded: 0.9 seconds more still gives 1,700,000,000.
  meta.stx_mtime.tv_nsec = 900'000'000;
  EXPECT_EQ(entry_created_secs(meta), 1'700'000'000u);
  meta.stx_mtime.tv_sec = -1;
  EXPECT_EQ(entry_created_secs(meta), 0u);
  meta.stx_btime.tv_sec = 0;
  EXPECT_EQ(entry_created_secs(meta), 0u);
  // The birth time field still holds 0, which would be accepted as a time, so the result 42 shows
  // that the mask decides.
  meta.stx_mask = STATX_MTIME;  // no birth time on this file system
  meta.stx_mtime.tv_sec = 42;
  EXPECT_EQ(entry_created_secs(meta), 42u);
}

TEST(ListDir, FailsWithTheOperatingSystemsText) {
  TempFolder dir;
  write_file_bytes(dir / "file", "");
  // A missing folder, a plain file and an empty path each fail at opening, and the command hands
  // on that text.
  const std::pair<std::string, std::string> cases[] = {
      {dir / "none", "No such file or directory (os error 2)"},
      {dir / "file", "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
  };
  for (const auto& [path, error] : cases) EXPECT_EQ(run_body(list_dir, {{"path", path}}).error, error) << path;
  // A folder with only hidden entries is a success with an empty array, not an error or null.
  fs::create_directories(dir / "only-hidden/.a");
  auto empty = run_body(list_dir, {{"path", dir / "only-hidden"}});
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, nlohmann::json::array());
}

TEST(ListMdTree, WalksDepthFirstWithinTheCaps) {
  TempFolder dir;
  write_file_bytes(dir / "a.md", "");
  write_file_bytes(dir / "sub/b.MD", "");
  write_file_bytes(dir / "sub/.drafts/c.md", "");
  write_file_bytes(dir / ".git/d.md", "");
  write_file_bytes(dir / "sub/e.markdown", "");
  write_file_bytes(dir / "sub/f.mdx", "");
  fs::create_directories(dir / "notes");
  write_file_bytes(dir / "notes/n.md", "");
  // The link's name ends in ".md" though it points to a folder: it is listed as a file and not
  // entered, so n.md appears once, under notes.
  fs::create_directory_symlink(dir / "notes", dir / "archive.md");
  std::vector<DirEntryInfo> found;
  collect_md_tree(dir.path(), 0, found);
  std::vector<std::string> paths;
  for (const auto& e : found) {
    EXPECT_FALSE(e.is_dir);
    // Cuts off the temporary folder and the separator after it, leaving relative paths to compare.
    paths.push_back(e.path.substr(dir.path().size() + 1));
  }
  // The system returns entries in no fixed order, so the walk's result is sorted before comparing.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"a.md", "archive.md", "notes/n.md", "sub/b.MD"}));
}

TEST(ListMdTree, StopsBelowDepthSixteen) {
  TempFolder dir;
  std::string rel;
  // Puts one file on each of 20 levels, from "n.md" down to nineteen "d/" folders deep; depths 0
  // to 16 are read, hence 17 files.
  for (int depth = 0; depth < 20; ++depth) {
    write_file_bytes(dir / (rel + "n.md"), "");
    rel += "d/";
  }
  std::vector<DirEntryInfo> found;
  collect_md_tree(dir.path(), 0, found);
  EXPECT_EQ(found.size(), 17u);
  // Unlike list_dir, the tree command answers a missing folder with an empty array.
  auto missing = run_body(list_md_tree, {{"path", dir / "none"}});
  EXPECT_EQ(missing.value, nlohmann::json::array());
}

TEST(ListMdTree, NeverExceedsTheRecordCap) {
  TempFolder dir;
  // Records already in the list count towards the cap. Starting two short of it, the walk takes
  // two of the five files, and the test need not create 50,000.
  std::vector<DirEntryInfo> found(kMdTreeMaxRecords - 2);
  for (int i = 0; i < 5; ++i) write_file_bytes(dir / ("f" + std::to_string(i) + ".md"), "");
  collect_md_tree(dir.path(), 0, found);
  EXPECT_EQ(found.size(), kMdTreeMaxRecords);
}

}  // namespace
}  // namespace kova::commands
