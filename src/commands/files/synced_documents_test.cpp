/*
 * Tests the path rule on its own and the two document commands through run_body, on real temporary
 * folders. Refusals are compared by their exact text and then checked on disk, so a command that
 * reports an error but still leaves a file behind is caught. Where links matter, a second
 * temporary folder plays the place outside the root and must come out unchanged.
 */
#include "commands/files/synced_documents.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "command_api/run_body.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using kova::testing::run_body;
using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;

TEST(SyncedDocumentPath, OnlyPlainMarkdownNamesBelowTheRoot) {
  // The refused rows cover hidden names at several depths, other extensions, a bare "md", and
  // empty or dot segments. The NUL row gives its length, 7, because a plain literal would stop at
  // the NUL and leave "nul", which is refused for its missing extension instead.
  const std::pair<std::string, bool> cases[] = {
      {"a.md", true},
      {"notes/x.md", true},
      {"deep/er/Notes.MD", true},
      {"b.markdown", true},
      {"c.kovamd", true},
      {"with space (conflicted copy).md", true},
      {".bashrc", false},
      {"evil.html", false},
      {"evil.desktop", false},
      {".kova/plugins/x/main.js", false},
      {".kova/plugins/x/notes.md", false},
      {"sub/.hidden/a.md", false},
      {".a.md", false},
      {".md", false},
      {"d.mdx", false},
      {"e.txt", false},
      {"md", false},
      {"a/../b.md", false},
      {"../b.md", false},
      {"./b.md", false},
      {"a//b.md", false},
      {"/abs.md", false},
      {"a/", false},
      {"", false},
      {std::string("nul\0.md", 7), false},
  };
  for (const auto& [relative, kept] : cases) EXPECT_EQ(is_synced_document_path(relative), kept) << relative;
}

TEST(SyncWriteDocument, WritesBelowTheRootCreatingFolders) {
  TempFolder dir;
  const std::string root = dir / "notes";
  // Neither the root nor sub exists yet, so this one write has to create both.
  ASSERT_TRUE(run_body(sync_write_document, {{"root", root}, {"relative", "sub/x.md"}, {"content", "one"}}).ok);
  EXPECT_EQ(read_file_bytes(root + "/sub/x.md"), "one");
  ::chmod((root + "/sub/x.md").c_str(), 0640);
  ASSERT_TRUE(run_body(sync_write_document, {{"root", root}, {"relative", "sub/x.md"}, {"content", "two"}}).ok);
  EXPECT_EQ(read_file_bytes(root + "/sub/x.md"), "two");
  struct stat st;
  ASSERT_EQ(::stat((root + "/sub/x.md").c_str(), &st), 0);
  // 0640 differs from the 0600 a new file gets, which lets this tell a kept mode from a fresh one
  // after the rename.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // no temporary file stays behind
  EXPECT_EQ(std::distance(fs::directory_iterator(root + "/sub"), fs::directory_iterator()), 1);

  // The root folder itself is the user's and may be a link.
  fs::create_symlink(root, dir / "linked-root");
  ASSERT_TRUE(
      run_body(sync_write_document, {{"root", dir / "linked-root"}, {"relative", "y.md"}, {"content", "y"}}).ok);
  EXPECT_EQ(read_file_bytes(root + "/y.md"), "y");
}

TEST(SyncWriteDocument, RefusesWhatTheSyncDoesNotKeep) {
  TempFolder dir;
  const std::string root = dir / "notes";
  fs::create_directories(root);
  for (const char* relative : {".bashrc", "evil.html", "evil.desktop", ".kova/plugins/x/main.js", "a/../b.md"}) {
    EXPECT_EQ(run_body(sync_write_document, {{"root", root}, {"relative", relative}, {"content", "x"}}).error,
              std::string("refused: not a document the sync keeps: ") + relative);
  }
  // The one entry is notes itself. Counting recursively from above the root would also show a
  // folder made on the way to a refused path, such as .kova or a.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()), fs::recursive_directory_iterator()), 1);
}

TEST(SyncWriteDocument, NeverWritesThroughALink) {
  TempFolder dir;
  TempFolder outside;
  const std::string root = dir / "notes";
  fs::create_directories(root + "/real");
  // One link sits directly below the root and one a level deeper, so the walk meets a link both on
  // its first step and on a later one. The third link stands at the document's own name.
  fs::create_symlink(outside.path(), root + "/out");
  fs::create_symlink(outside.path(), root + "/real/deeper");
  write_file_bytes(outside / "target.md", "kept");
  fs::create_symlink(outside / "target.md", root + "/linked.md");

  EXPECT_EQ(run_body(sync_write_document, {{"root", root}, {"relative", "out/x.md"}, {"content", "x"}}).error,
            "refused: a link on the way to out/x.md");
  // The folder new does not exist behind the link, so following the link would create it in
  // outside, where the count below expects target.md alone.
  EXPECT_EQ(
      run_body(sync_write_document, {{"root", root}, {"relative", "real/deeper/new/x.md"}, {"content", "x"}}).error,
      "refused: a link on the way to real/deeper/new/x.md");
  EXPECT_EQ(run_body(sync_write_document, {{"root", root}, {"relative", "linked.md"}, {"content", "x"}}).error,
            "refused: a link at linked.md");
  EXPECT_EQ(read_file_bytes(outside / "target.md"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  // A rename over the name would leave target.md intact yet turn the link into a regular file, so
  // the link itself is checked too.
  EXPECT_TRUE(fs::is_symlink(root + "/linked.md"));
}

TEST(SyncMoveDocument, MovesBelowTheRootOnlyAndNeverReplaces) {
  TempFolder dir;
  TempFolder outside;
  const std::string root = dir / "notes";
  write_file_bytes(root + "/a.md", "A");
  write_file_bytes(root + "/b.md", "B");
  fs::create_symlink(outside.path(), root + "/out");

  // x and y are missing, so the move has to create both before it can rename.
  ASSERT_TRUE(run_body(sync_move_document, {{"from", root + "/a.md"}, {"root", root}, {"relative", "x/y/a.md"}}).ok);
  EXPECT_EQ(read_file_bytes(root + "/x/y/a.md"), "A");
  EXPECT_EQ(run_body(sync_move_document, {{"from", root + "/x/y/a.md"}, {"root", root}, {"relative", "b.md"}}).error,
            "destination already exists: b.md");
  EXPECT_EQ(
      run_body(sync_move_document, {{"from", root + "/x/y/a.md"}, {"root", root}, {"relative", "out/a.md"}}).error,
      "refused: a link on the way to out/a.md");
  EXPECT_EQ(
      run_body(sync_move_document, {{"from", root + "/x/y/a.md"}, {"root", root}, {"relative", ".kova/a.md"}}).error,
      "refused: not a document the sync keeps: .kova/a.md");
  // After three refused moves the source must still be in its place, and b.md must hold its own
  // bytes rather than those of a.md.
  EXPECT_EQ(read_file_bytes(root + "/x/y/a.md"), "A");
  EXPECT_EQ(read_file_bytes(root + "/b.md"), "B");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
}  // namespace kova::commands
