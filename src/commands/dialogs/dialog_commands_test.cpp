/*
 * Checks three small pieces behind the dialogs and program start: the remembered folder, the
 * filter patterns and the initial file path. The folder checks share one memory file in a
 * temporary folder, so their steps build on what earlier ones left there.
 */
#include "commands/dialogs/dialog_commands.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/launch/initial_file.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;

TEST(FolderMemory, StartsWhereTheLastDocumentWasOpened) {
  TempFolder dir;
  const auto memory = last_open_dir_path(dir / "data/ai.kova.md");
  ASSERT_EQ(memory, dir / "data/ai.kova.md/last_open_dir");
  EXPECT_EQ(remembered_start_folder(memory), std::nullopt);  // a fresh installation

  // Only notes is created here, so remember_folder has to cope with a data folder that does not
  // exist yet.
  fs::create_directories(dir / "notes");
  remember_folder(memory, dir / "notes/a.md");
  EXPECT_EQ(read_file_bytes(*memory), dir / "notes");
  EXPECT_EQ(remembered_start_folder(memory), dir / "notes");

  write_file_bytes(*memory, "  " + (dir / "notes") + "\n");
  EXPECT_EQ(remembered_start_folder(memory), dir / "notes");
  write_file_bytes(*memory, dir / "deleted");
  EXPECT_EQ(remembered_start_folder(memory), std::nullopt);
  write_file_bytes(*memory, " \n");
  EXPECT_EQ(remembered_start_folder(memory), std::nullopt);

  // A document at the root stores "/" rather than an empty text, and the content address after it
  // leaves that value in place.
  remember_folder(memory, "/a.md");
  EXPECT_EQ(read_file_bytes(*memory), "/");
  remember_folder(memory, "content://provider/doc.md");
  EXPECT_EQ(read_file_bytes(*memory), "/");
  EXPECT_EQ(last_open_dir_path(""), std::nullopt);
}

TEST(DialogFilter, MatchesTheExtensionsInAnyCase) {
  // Letters become bracket pairs, and mdx needs a pattern of its own because the one for md ends
  // at the d.
  EXPECT_EQ(markdown_dialog_filter({"md", "mdx", "markdown"}),
            (std::vector<std::string>{"*.[mM][dD]", "*.[mM][dD][xX]", "*.[mM][aA][rR][kK][dD][oO][wW][nN]"}));
}

TEST(InitialFile, IsHandedOutOnce) {
  InitialFileState state;
  state.path = "/docs/readme.md";
  EXPECT_EQ(take_initial_file(state), "/docs/readme.md");
  EXPECT_EQ(take_initial_file(state), std::nullopt);
  EXPECT_EQ(take_initial_file(state), std::nullopt);
}

}  // namespace
}  // namespace kova::commands
