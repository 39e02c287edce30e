/*
 * Builds small folder trees and checks which Markdown paths are found in them, then tries the glob
 * matcher and the rule parser on plain strings. The tree tests mostly go through discovered, which
 * sets the global excludes itself, so the git settings of the machine running them do not change
 * the outcome. Expected lists are complete and in byte order, so an extra, missing or misplaced
 * path fails a test.
 */
#include "commands/search/discover_md.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/search/ignore_rules.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file_bytes;

// Paths below `root`, for short expectations.
std::vector<std::string> discovered(const std::string& root, const std::string& global = "") {
  DiscoverOptions options;
  // An empty string is still a given value: it means no global excludes, whereas an unset option
  // would start the lookup in git's configuration.
  options.global_excludes = global;
  std::vector<std::string> out;
  for (const auto& p : discover_markdown(root, options)) {
    // Results must begin with the root as the caller wrote it, even when that is a link.
    EXPECT_EQ(p.rfind(root, 0), 0u) << p;
    out.push_back(p.substr(root.size()));
  }
  return out;
}

void make_library(const std::string& root) {
  // Four of these can be found when no rule applies: a.md, B.MARKDOWN, c.KOVAMD and
  // node_modules/g.md. The others have a different extension, lie in a hidden folder, or are
  // hidden themselves.
  for (const char* f :
       {"a.md", "B.MARKDOWN", "c.KOVAMD", "d.mdx", "e.txt", ".notes/f.md", "node_modules/g.md", ".md"}) {
    write_file_bytes(root + "/" + f, "");
  }
  write_file_bytes(root + "/.gitignore", "node_modules\n");
}

TEST(DiscoverMd, HonoursGitignoreInsideARepositoryOnly) {
  TempFolder outer;
  // The marker sits one folder above the searched one, so it is noticed only through the levels
  // loaded for the parents. An empty ".git" folder is enough.
  fs::create_directories(outer / "repo/.git");
  make_library(outer / "repo/lib");
  EXPECT_EQ(discovered(outer / "repo/lib"), (std::vector<std::string>{"/B.MARKDOWN", "/a.md", "/c.KOVAMD"}));

  TempFolder plain;
  make_library(plain / "lib");
  // The same .gitignore has no effect here because no folder above or at lib marks a repository.
  EXPECT_EQ(discovered(plain / "lib"),
            (std::vector<std::string>{"/B.MARKDOWN", "/a.md", "/c.KOVAMD", "/node_modules/g.md"}));

  // A ".ignore" file needs no repository, so the same rule now takes effect.
  write_file_bytes(plain / "lib/.ignore", "node_modules\n");
  EXPECT_EQ(discovered(plain / "lib"), (std::vector<std::string>{"/B.MARKDOWN", "/a.md", "/c.KOVAMD"}));
}

TEST(DiscoverMd, AJjRepositoryCountsToo) {
  TempFolder outer;
  fs::create_directories(outer / ".jj");
  make_library(outer / "lib");
  EXPECT_EQ(discovered(outer / "lib"), (std::vector<std::string>{"/B.MARKDOWN", "/a.md", "/c.KOVAMD"}));
}

TEST(DiscoverMd, NegationAnchoringDoubleStarAndFolderRules) {
  TempFolder repo;
  fs::create_directories(repo / ".git/info");
  write_file_bytes(repo / ".gitignore",
                   "*.md\n"
                   "!keep*.md\n"
                   "/top/\n"
                   "drafts/**/old.md\n"
                   "build/\n"
                   "\\#literal.md\n");
  // A pattern without a slash applies at any depth, so both excluded.markdown and
  // sub/excluded.markdown disappear.
  write_file_bytes(repo / ".git/info/exclude", "excluded.markdown\n");
  for (const char* f : {"x.md", "keep1.md", "top/t.markdown", "sub/top/t.markdown", "drafts/old.md",
                        "drafts/a/b/old.md", "drafts/new.markdown", "build/b.markdown", "build.markdown", "#literal.md",
                        "excluded.markdown", "sub/excluded.markdown", "sub/keep2.md", "sub/y.md"}) {
    write_file_bytes(repo / f, "");
  }
  // The deeper file is asked first, so sub/y.md returns although the top file has "*.md".
  write_file_bytes(repo / "sub/.gitignore", "!y.md\n");
  // keep1.md survives because "!keep*.md" comes after "*.md". "/top/" is tied to the repository
  // top, so sub/top stays. "build/" covers folders only, which leaves build.markdown.
  EXPECT_EQ(discovered(repo.path()), (std::vector<std::string>{"/build.markdown", "/drafts/new.markdown", "/keep1.md",
                                                               "/sub/keep2.md", "/sub/top/t.markdown", "/sub/y.md"}));
}

TEST(DiscoverMd, IgnoreFilesAboveTheRootAndTheGlobalExcludes) {
  TempFolder repo;
  fs::create_directories(repo / ".git");
  // Written relative to the repository while the search starts in lib, so it works only if each
  // level matches paths from its own folder.
  write_file_bytes(repo / ".gitignore", "lib/private/\n");
  write_file_bytes(repo / ".ignore", "*.kovamd\n");
  write_file_bytes(repo / "global-excludes", "*.markdown\n");
  for (const char* f : {"lib/a.md", "lib/private/b.md", "lib/c.kovamd", "lib/d.markdown"})
    write_file_bytes(repo / f, "");
  // Each missing file falls to a different source: private/b.md to .gitignore, c.kovamd to .ignore
  // and d.markdown to the global file. Without the global file, d.markdown comes back below.
  EXPECT_EQ(discovered(repo / "lib", repo / "global-excludes"), (std::vector<std::string>{"/a.md"}));
  EXPECT_EQ(discovered(repo / "lib"), (std::vector<std::string>{"/a.md", "/d.markdown"}));
}

TEST(DiscoverMd, GitRulesStopAtTheRepositoryTop) {
  TempFolder outer;
  write_file_bytes(outer / ".gitignore", "*.md\n");  // above the repository: not its rules
  fs::create_directories(outer / "repo/.git");
  write_file_bytes(outer / "repo/a.md", "");
  EXPECT_EQ(discovered(outer / "repo"), (std::vector<std::string>{"/a.md"}));
}

TEST(DiscoverMd, RootForms) {
  TempFolder dir;
  write_file_bytes(dir / "one.md", "");
  write_file_bytes(dir / ".hidden-root/x.md", "");
  fs::create_directories(dir / "real");
  write_file_bytes(dir / "real/r.md", "");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  fs::create_symlink(dir / "one.md", dir / "real/link.md");
  EXPECT_EQ(discover_markdown(dir / "one.md"), (std::vector<std::string>{dir / "one.md"}));
  // Hidden names are skipped as entries of a listing; the root itself is not subject to that.
  EXPECT_EQ(discovered(dir / ".hidden-root"), (std::vector<std::string>{"/x.md"}));
  EXPECT_EQ(discovered(dir / "linked"), (std::vector<std::string>{"/r.md"}));  // links below the root are not files
  // The root ends in a slash that is not doubled, so cutting it off leaves "r.md" without a
  // leading one.
  EXPECT_EQ(discovered(dir / "real/"), (std::vector<std::string>{"r.md"}));
  EXPECT_TRUE(discover_markdown(dir / "none").empty());
  EXPECT_TRUE(discover_markdown("").empty());
}

TEST(IgnoreRules, GlobsStayWithinComponentsUnlessDoubled) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.md", "a.md", true},  {"*.md", "d/a.md", false},   {"a/*/b", "a/x/b", true}, {"a/*/b", "a/x/y/b", false},
      {"a/**/b", "a/b", true}, {"a/**/b", "a/x/y/b", true}, {"**/b", "x/y/b", true},  {"**/b", "b", true},
      {"a/**", "a/x/y", true}, {"a/**", "a", false},        {"a?c", "abc", true},     {"a?c", "a/c", false},
      {"[a-c]x", "bx", true},  {"[!a-c]x", "bx", false},    {"[^a-c]x", "dx", true},  {"\\*x", "*x", true},
      {"\\*x", "ax", false},   {"[x", "[x", true},          {"a**b", "axxb", true},   {"a**b", "ax/b", false},
  };
  for (const auto& [glob, text, expected] : cases) EXPECT_EQ(glob_matches(glob, text), expected) << glob << " " << text;
}

TEST(IgnoreRules, LastMatchingRuleDecides) {
  // Trailing spaces are dropped unless a backslash protects them: the last rule matches a name
  // that ends in one space.
  const auto rules = IgnoreRules::parse("# comment\n*.log\n!important.log\nlogs/\ntrailing   \nescaped\\ \n");
  EXPECT_EQ(rules.match("x.log", false), IgnoreVerdict::ignore);
  // Both "*.log" and "!important.log" match, and the later one decides. The result is an explicit
  // keep, not an absent verdict.
  EXPECT_EQ(rules.match("d/important.log", false), IgnoreVerdict::keep);
  EXPECT_EQ(rules.match("logs", true), IgnoreVerdict::ignore);
  // "logs/" matches folders only. No verdict, unlike keep, leaves the decision to shallower or
  // lower-ranked rules.
  EXPECT_EQ(rules.match("logs", false), std::nullopt);
  EXPECT_EQ(rules.match("trailing", false), IgnoreVerdict::ignore);
  EXPECT_EQ(rules.match("escaped ", false), IgnoreVerdict::ignore);
  EXPECT_EQ(rules.match("# comment", false), std::nullopt);
  EXPECT_EQ(rules.match("Important.LOG", false), std::nullopt);  // letter case counts
}

}  // namespace
}  // namespace kova::commands
