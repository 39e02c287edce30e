/*
 * Checks how roots from the graph and the side file are combined, how root nodes are shared, and
 * where the boundary of a root lies.
 */
#include "ops/roots.h"

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace zeph {
namespace {

TEST(ZephRoots, SideFileIsReadLenientlyAndUnitedWithRootNodes) {
  kova::test_support::TempFolder dir;
  const std::string library = dir.file("lib.orrery");
  Graph graph;
  add_root_node(graph, "b");
  // Unsuitable items in an array are skipped one by one, while a non-array, invalid UTF-8 or
  // trailing text discards the whole side file. Root b then remains, because it comes from the
  // graph.
  const struct {
    const char* side_file;
    std::vector<std::string> expected;
  } cases[] = {
      {R"(["b", 5, null, "a"])", {"a", "b"}}, {R"({"a": 1})", {"b"}}, {"not json", {"b"}}, {"[\"\xff\"]", {"b"}},
      {R"(["c"] trailing)", {"b"}},
  };
  for (const auto& test : cases) {
    dir.write("lib.orrery.roots.json", test.side_file);
    EXPECT_EQ(list_roots(graph, library), test.expected) << test.side_file;
  }
  ASSERT_TRUE(write_roots_json(library, {"b", "a", "b"}).ok());
  // With an empty graph, the result can only come from the file just written.
  EXPECT_EQ(list_roots(Graph{}, library), (std::vector<std::string>{"a", "b"}));
}

TEST(ZephRoots, RootsWhoseSlugsDifferInCaseShareOneNode) {
  Graph graph;
  add_root_node(graph, "zeph://Notes");
  add_root_node(graph, "zeph://notes");
  EXPECT_EQ(root_paths(graph), std::vector<std::string>{"zeph://notes"});
}

TEST(ZephRoots, LiesBelow) {
  EXPECT_TRUE(lies_below("zeph://r/a.md", "zeph://r"));
  EXPECT_TRUE(lies_below("zeph://r/a.md", "zeph://r//"));
  // The near misses are the root itself, a sibling whose name is longer, and a backslash as
  // separator.
  EXPECT_FALSE(lies_below("zeph://r", "zeph://r"));
  EXPECT_FALSE(lies_below("zeph://rx/a.md", "zeph://r"));
  EXPECT_FALSE(lies_below("zeph://r\\a.md", "zeph://r"));
}

}  // namespace
}  // namespace zeph
