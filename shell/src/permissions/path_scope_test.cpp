/*
 * Runs the path checks against a real folder tree with files, links and missing names, since the
 * answers depend on what is on disk. The fixture builds the tree anew for each of its tests, and
 * the tests compare the check's answer, or the path it returns, with the expected one. Two plain
 * tests at the end need no tree.
 */
#include "permissions/path_scope.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shell {
namespace {

// Holds a home folder and a data folder under one temporary root, with helpers that turn a path
// ending into a full path in either.
class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the removal after it
    // clears what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("kova-path-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    home_ = root_ / "home";
    data_ = root_ / "data";
    fs::create_directories(home_ / ".orrery" / "lib");
    fs::create_directories(data_ / "ai.kova.md");
    touch(home_ / ".orrery" / "lib" / "a.md");
    touch(home_ / "secret.txt");
    // The links cover four directions: "leak" goes from the allowed folder to a file outside,
    // "shortcut.md" from outside to a file within, "dangling" to nothing, and "up" back to the
    // home folder that contains it.
    fs::create_symlink(home_ / "secret.txt", home_ / ".orrery" / "leak");
    fs::create_symlink(home_ / ".orrery" / "lib" / "a.md", home_ / "shortcut.md");
    fs::create_symlink(root_ / "nowhere", home_ / ".orrery" / "dangling");
    fs::create_symlink(home_, home_ / ".orrery" / "up");
  }
  // Links are removed, not followed, so the loop through "up" does no harm.
  void TearDown() override { fs::remove_all(root_); }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  std::string h(const std::string& rest) const { return home_.string() + rest; }
  std::string d(const std::string& rest) const { return (data_ / "ai.kova.md").string() + rest; }

  fs::path root_, home_, data_;
};

TEST_F(PathScopeTest, AllowsOnlyResolvedPathsMatchingThePatterns) {
  PathScope scope({"$HOME/.orrery/**", "$APPLOCALDATA/**"}, {}, home_.string(), d(""));
  struct Case {
    std::string path;
    bool allowed;
    const char* why;
  };
  // Two cases with ".." fail for different reasons: through "lib", which exists, the path resolves
  // to the secret file and matches no pattern; through "missing" it is refused before any pattern
  // is tried.
  const Case cases[] = {
      {h("/.orrery/lib/a.md"), true, "existing file under the folder"},
      {h("/.orrery/lib/new/deeper/b.md"), true, "missing file some levels down"},
      {h("/.orrery"), true, "the folder itself"},
      {d("/store.json"), true, "the data folder, not yet written"},
      {h("/secret.txt"), false, "directly in the home folder"},
      {h("/.orrery/lib/../../secret.txt"), false, "'..' leading out through existing folders"},
      {h("/.orrery/missing/../../secret.txt"), false, "'..' among the missing parts"},
      {h("/.orrery/./lib/a.md"), true, "'.' among existing parts resolves"},
      {h("/.orrery/leak"), false, "symlink from inside to outside"},
      {h("/shortcut.md"), true, "symlink from outside to inside"},
      {h("/.orrery/dangling"), false, "dangling symlink could create a file anywhere"},
      {h("/.orrery/up/secret.txt"), false, "symlinked folder leading out"},
      {h("/.orrery-other/x"), false, "a sibling whose name starts the same"},
      {"relative/.orrery/x", false, "relative path"},
      {"", false, "empty path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope.check(c.path).has_value(), c.allowed) << c.why << ": " << c.path;
  }
}

TEST_F(PathScopeTest, SingleStarStaysInOnePartAndDenyWins) {
  // The deny pattern overlaps the second allow pattern on purpose: "private/notes/x" matches both
  // and must be refused.
  PathScope scope({"$HOME/.orrery/*.md", "$HOME/.orrery/**/notes/*"}, {"$HOME/.orrery/**/private/**"}, home_.string(),
                  d(""));
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {h("/.orrery/top.md"), true},           {h("/.orrery/top.txt"), false},
      {h("/.orrery/lib/a.md"), false},  // '*' does not cross a folder
      {h("/.orrery/notes/x"), true},    // '**' may be no folder at all
      {h("/.orrery/a/b/notes/x"), true},      {h("/.orrery/a/notes/x/y"), false},
      {h("/.orrery/private/notes/x"), false}, {h("/.orrery/a/private/b/notes/x"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.check(c.path).has_value(), c.allowed) << c.path;
}

TEST_F(PathScopeTest, ReturnsTheResolvedPathAndFollowsAFolderReplacedByALink) {
  PathScope scope({"$HOME/.orrery/**"}, {}, home_.string(), "");
  // The expected value is made canonical because the temporary folder may itself be reached
  // through a link.
  EXPECT_EQ(scope.check(h("/shortcut.md")), fs::canonical(home_ / ".orrery/lib/a.md").string());
  // The pattern's own folder is resolved at each check.
  fs::rename(home_ / ".orrery", root_ / "moved");
  // The scope was built before the move. Its folder and the checked path now both resolve to
  // "moved", so they still agree.
  fs::create_symlink(root_ / "moved", home_ / ".orrery");
  EXPECT_TRUE(scope.check(h("/.orrery/lib/a.md")));
}

TEST(PathScope, UnsetVariablesDoNotWidenTheScope) {
  PathScope scope({"$HOME/**", "$APPLOCALDATA/**"}, {}, "", "");
  EXPECT_TRUE(scope.empty());
  EXPECT_FALSE(scope.check("/etc/passwd"));
}

TEST(ResolveForCheck, KeepsMissingPartsAndRefusesDotsAmongThem) {
  // The root has no parts, so the loop reaches it at once with nothing to append.
  EXPECT_EQ(resolve_for_check("/"), "/");
  EXPECT_EQ(resolve_for_check("/no-such-root-folder/a/b"), "/no-such-root-folder/a/b");
  // The missing first folder makes ".." one of the missing parts, so the path is refused rather
  // than shortened to "/etc".
  EXPECT_FALSE(resolve_for_check("/no-such-root-folder/../etc"));
  EXPECT_FALSE(resolve_for_check("etc/passwd"));
}

}  // namespace
}  // namespace shell
