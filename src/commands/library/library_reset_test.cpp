/*
 * Runs the reset against a temporary home and a recording engine, so the engine step is only a
 * canned reply and the tests look at what happens around it. They check which documents reach the
 * trash, which side files go, and what is left when the engine fails. Each test starts from the
 * successful reply set up by the fixture and replaces it where it needs another outcome.
 */
#include "commands/library/library_reset.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/library/library_testing.h"

namespace kova::library {
namespace {

using nlohmann::json;
using test_support::write_file_bytes;
using testing::LibraryHome;
using testing::RecordingEngine;
namespace fs = std::filesystem;

class LibraryReset : public ::testing::Test {
 protected:
  void SetUp() override {
    home.env.set("XDG_CONFIG_HOME", home / ".config");  // no user-wide git excludes
    engine.replies.emplace("reset", zeph::OpResult::success(json{{"reset", true}, {"backup", lib() + ".pre-reset"}}));
  }
  std::string lib() const { return home.library_file(); }
  std::vector<std::string> trashed_names() const {
    std::vector<std::string> names;
    const fs::path files = home / ".local/share/Trash/files";
    if (fs::exists(files)) {
      for (const auto& entry : fs::directory_iterator(files)) names.push_back(entry.path().filename().string());
    }
    // Folder iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  LibraryHome home;
  RecordingEngine engine;
};

TEST_F(LibraryReset, TrashesOnlyTheRootsMarkdownDocuments) {
  const std::string root = home / "Notes";
  // Six of these must go: a.md, B.MARKDOWN, c.kovamd, inner/g.md, repo/keep.md and plain/kept.md.
  // Hidden files, files in hidden folders and other extensions, .mdx included, must stay.
  for (const char* name :
       {"a.md", "B.MARKDOWN", "c.kovamd", "d.mdx", "e.txt", ".hidden.md", ".notes/f.md", "inner/g.md", "repo/.git/HEAD",
        "repo/.gitignore", "repo/skip.md", "repo/keep.md", "plain/.gitignore", "plain/kept.md"}) {
    write_file_bytes(root + "/" + name, "x");
  }
  // Both folders ignore one file, but only repo has a .git folder. So skip.md is left alone while
  // kept.md is still trashed.
  write_file_bytes(root + "/repo/.gitignore", "skip.md\n");
  write_file_bytes(root + "/plain/.gitignore", "kept.md\n");
  // The link ends in .md and points at a document, yet must not be collected itself.
  fs::create_symlink(root + "/a.md", root + "/x.md");
  // A root inside another: its documents count once.
  write_file_bytes(lib() + ".env.json", json{{"Notes", root}, {"Inner", root + "/inner/"}}.dump());

  const auto report = reset_library(true, engine.engine());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report.value(), R"({"backup":")" + lib() + R"(.pre-reset","reset":true,"trashed":6})");
  // The sort is by byte value, which puts the capital B before the small a.
  EXPECT_EQ(trashed_names(),
            (std::vector<std::string>{"B.MARKDOWN", "a.md", "c.kovamd", "g.md", "keep.md", "kept.md"}));
  EXPECT_TRUE(fs::exists(root + "/d.mdx") && fs::exists(root + "/.hidden.md") && fs::exists(root + "/repo/skip.md"));
  // By now a.md has moved and the link dangles. A plain existence check would follow it and report
  // false, so the link itself is tested.
  EXPECT_TRUE(fs::is_symlink(root + "/x.md"));
  ASSERT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(engine.calls[0].op, "reset");
  EXPECT_EQ(engine.calls[0].request, json::object());  // no env
}

TEST_F(LibraryReset, RemovesTheSideFilesAndKeepsOthers) {
  const fs::path folder = fs::path(lib()).parent_path();
  const std::vector<std::string> removed = {"memory.orrery.env.json", "memory.orrery.roots.json",
                                            "memory.orrery.docsync.u1.json", "memory.orrery.docsync.json",
                                            "incoming-remote.orrery"};
  // Each name misses by one detail: the ending is .bak, the first letter has another case, or the
  // prefix belongs to another library.
  const std::vector<std::string> kept = {"memory.orrery.docsync.u1.json.bak", "Memory.orrery.docsync.u1.json",
                                         "other.orrery.docsync.u1.json"};
  for (const auto& name : removed) write_file_bytes((folder / name).string(), "{}");
  for (const auto& name : kept) write_file_bytes((folder / name).string(), "{}");
  // Replaces the "{}" written above with a real root, so a.md would be found and trashed if the
  // false flag were ignored.
  write_file_bytes((folder / "memory.orrery.env.json").string(), json{{"Notes", home / "Notes"}}.dump());
  write_file_bytes(home / "Notes/a.md", "x");

  const auto report = reset_library(false, engine.engine());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report.value().ends_with(R"("reset":true,"trashed":0})"));
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::exists(home / "Notes/a.md"));
}

TEST_F(LibraryReset, EngineFailureLeavesTheSideFiles) {
  write_file_bytes(lib() + ".env.json", "{}");
  write_file_bytes(lib() + ".roots.json", "[]");
  // The fixture already stored a reply for this operation and emplace would keep that one, so the
  // entry has to be assigned.
  engine.replies.insert_or_assign("reset",
                                  zeph::OpResult::failure("reset: rename lib: Device or resource busy (os error 16)"));
  EXPECT_EQ(reset_library(false, engine.engine()).error(),
            "reset op: reset: rename lib: Device or resource busy (os error 16)");
  // The side files are removed only after the engine succeeds, so both must still be here.
  EXPECT_TRUE(fs::exists(lib() + ".env.json") && fs::exists(lib() + ".roots.json"));
}

TEST_F(LibraryReset, ReportsEmptyBackupAndRunsTheBuiltInEngineInPythonMode) {
  home.env.set("KOVA_ZEPH_PYTHON", "1");
  engine.replies.insert_or_assign("reset", zeph::OpResult::success(json{{"reset", true}, {"backup", ""}}));
  // No environment file exists, so trashing finds no roots and the reset still succeeds with a
  // count of 0.
  EXPECT_EQ(reset_library(true, engine.engine()).value(), R"({"backup":"","reset":true,"trashed":0})");
  // A reply with no backup member gives the same report as one with an empty backup.
  engine.replies.insert_or_assign("reset", zeph::OpResult::success(json{{"reset", true}}));
  EXPECT_EQ(reset_library(false, engine.engine()).value(), R"({"backup":"","reset":true,"trashed":0})");
  // Both resets reached the engine passed in, although the variable above would send bridge calls
  // to the script.
  EXPECT_EQ(engine.calls.size(), 2u);
  // USERPROFILE is already unset by the home fixture, so no library path can be built. Setting
  // HOME twice is harmless, because the saved values are restored in reverse order.
  home.env.set("HOME", std::nullopt);
  EXPECT_EQ(reset_library(false, engine.engine()).error(), "zeph bridge: no home directory in env");
}

}  // namespace
}  // namespace kova::library
