/*
 * Checks the path helpers on literal texts, with the root, bare names and trailing slashes as the
 * edge cases.
 */
#include "commands/common/path_text.h"

#include <gtest/gtest.h>

namespace kova::commands {
namespace {

TEST(PathText, JoinsSplitsAndComparesComponents) {
  EXPECT_EQ(join_path("/notes", "a.md"), "/notes/a.md");
  EXPECT_EQ(join_path("/notes/", "a.md"), "/notes/a.md");
  EXPECT_EQ(parent_part("/a/b.md"), "/a");
  EXPECT_EQ(parent_part("/a.md"), "/");
  EXPECT_EQ(parent_part("a.md"), "");
  EXPECT_EQ(parent_part("/a/b/"), "/a");
  EXPECT_EQ(parent_part("/"), std::nullopt);
  EXPECT_EQ(last_component("/a/b/"), "b");
  EXPECT_TRUE(path_starts_with("/lib/a.md", "/lib"));
  // A trailing slash on the base adds no component, and a path counts as starting with itself.
  EXPECT_TRUE(path_starts_with("/lib", "/lib/"));
  EXPECT_TRUE(path_starts_with("/lib//./x", "/lib"));
  EXPECT_FALSE(path_starts_with("/library/a.md", "/lib"));
  // Differs only in the leading "/", which is a component of its own.
  EXPECT_FALSE(path_starts_with("lib/a.md", "/lib"));
}

}  // namespace
}  // namespace kova::commands
