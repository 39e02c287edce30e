/*
 * Compares the path helpers with fixed expected results, using a table for normalize_path and
 * single assertions for the rest.
 */
#include "plugins/path_rules.h"

#include <gtest/gtest.h>

namespace shell::plugins {
namespace {

TEST(PathRules, Normalize) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/../c/./d/", "/a/c/d"},
      {"//a///b", "/a/b"},
      {"/../a", "/a"},
      {"a/../../b", "../b"},
      {"", "."},
      {"./", "."},
      {"/", "/"},
      {"a/b/..", "a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << in;
}

TEST(PathRules, JoinResolveAndParts) {
  // "../notes" cancels "docs" from the part before it, which works because folding happens after
  // joining.
  EXPECT_EQ(join_paths({"/home/u", "docs", "../notes", "a.md"}), "/home/u/notes/a.md");
  EXPECT_EQ(join_paths({}), ".");
  // "/etc" discards the "/work/a" built so far, then "x/.." folds away to nothing.
  EXPECT_EQ(resolve_paths("/work", {"a", "/etc", "x/.."}), "/etc");
  EXPECT_EQ(resolve_paths("/work", {"a/b"}), "/work/a/b");
  EXPECT_EQ(parent_path("/home/u/a.md"), "/home/u");
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_EQ(parent_path("a.md"), ".");
  EXPECT_FALSE(parent_path("/"));
  EXPECT_EQ(base_name("/home/u/a.md"), "a.md");
  EXPECT_EQ(extension("/home/u/a.tar.gz"), "gz");
  EXPECT_FALSE(extension("/home/u/.bashrc"));
  EXPECT_FALSE(extension("/home/u/README"));
}

}  // namespace
}  // namespace shell::plugins
