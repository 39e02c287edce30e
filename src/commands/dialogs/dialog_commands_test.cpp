#include "commands/dialogs/dialog_commands.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/common/scratch_folder.h"
#include "commands/launch/initial_file.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::put_file;
using testing::ScratchFolder;

TEST(FolderMemory, StartsWhereTheLastDocumentWasOpened) {
  ScratchFolder dir;
  const auto memory = last_open_dir_path(dir / "data/ai.kova.md");
  ASSERT_EQ(memory, dir / "data/ai.kova.md/last_open_dir");
  EXPECT_EQ(remembered_start_folder(memory), std::nullopt);  // a fresh installation

  fs::create_directories(dir / "notes");
  remember_folder(memory, dir / "notes/a.md");
  EXPECT_EQ(file_bytes(*memory), dir / "notes");
  EXPECT_EQ(remembered_start_folder(memory), dir / "notes");

  put_file(*memory, "  " + (dir / "notes") + "\n");
  EXPECT_EQ(remembered_start_folder(memory), dir / "notes");
  put_file(*memory, dir / "deleted");
  EXPECT_EQ(remembered_start_folder(memory), std::nullopt);
  put_file(*memory, " \n");
  EXPECT_EQ(remembered_start_folder(memory), std::nullopt);

  remember_folder(memory, "/a.md");
  EXPECT_EQ(file_bytes(*memory), "/");
  remember_folder(memory, "content://provider/doc.md");
  EXPECT_EQ(file_bytes(*memory), "/");
  EXPECT_EQ(last_open_dir_path(""), std::nullopt);
}

TEST(DialogFilter, MatchesTheExtensionsInAnyCase) {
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
