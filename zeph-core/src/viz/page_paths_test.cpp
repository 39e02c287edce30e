/*
 * Runs expand_page_paths over a table of page fragments and checks which references turn into file
 * paths and how those paths are escaped.
 */
#include "viz/page_paths.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

TEST(ZephExpandPagePaths, ReferencesBecomeEscapedFilePaths) {
  // The roots cover quotes and markup in a path, backslash separators, and the short name "n",
  // which is also the first letter of "notes" and "notesy".
  const RootMap roots = {{"notes", "/home/u/My \"Notes\" <b>/"}, {"win", "C:\\Users\\u"}, {"n", "/short"}};
  const std::pair<const char*, const char*> cases[] = {
      {R"j("path":"zeph://notes/a/b.md")j", R"j("path":"/home/u/My \"Notes\" \u003cb>/a/b.md")j"},
      {R"j("path":"zeph://win/a/b.md")j", R"j("path":"C:\\Users\\u\\a\\b.md")j"},
      {R"j("id":"zeph://notesy/x")j", R"j("id":"zeph://notesy/x")j"},
      {R"j("x":"zeph://n")j", R"j("x":"/short")j"},
      {R"j("x":"zeph://unknown/a")j", R"j("x":"zeph://unknown/a")j"},
      {R"j("t":"zeph://n/a\u003cb")j", R"j("t":"/short/a\u003cb")j"},
      {"no references", "no references"},
  };
  for (const auto& [page, expected] : cases) EXPECT_EQ(expand_page_paths(page, roots), expected) << page;
}

}  // namespace
}  // namespace zeph
