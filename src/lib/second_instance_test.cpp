#include "lib/second_instance.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(IsMarkdownLaunchArg, SuffixesAfterFullLowerCasing) {
  struct Case {
    const char* arg;
    bool markdown;
  };
  const Case cases[] = {
      {"Notes.MD", true},
      {"/home/u/a.mdx", true},
      {"README.Markdown", true},
      {"docs/a.md", true},
      {"notes.kovamd", false},
      {"--flag", false},
      {"a.txt", false},
      {"", false},
      {"md", false},
      {".md", true},
      {"kova://open?x=a.md", true},
      {"\xC3\x89T\xC3\x89.MD", true},  // ÉTÉ.MD
  };
  for (const auto& c : cases) EXPECT_EQ(is_markdown_launch_arg(c.arg), c.markdown) << c.arg;
}

}  // namespace
}  // namespace kova
