/*
 * Tables of cases for the two pure helpers that recognise and resolve launch arguments; neither
 * needs a running app or real files.
 */
#include "lib/second_instance.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(IsMarkdownLaunchArg, SuffixesAfterFullLowerCasing) {
  struct Case {
    const char* arg;
    bool markdown;
  };
  // The dot is part of the suffix: "notes.kovamd" and "md" fail, while a bare ".md" passes. A URL
  // passes on its ending alone.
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

TEST(ResolveLaunchArg, RelativePathsComeFromTheLaterLaunchsFolder) {
  const struct {
    const char* arg;
    const char* cwd;
    const char* resolved;
  } cases[] = {
      {"notes/a.md", "/home/u/work", "/home/u/work/notes/a.md"},
      {"../b.md", "/home/u/work", "/home/u/b.md"},
      {"./c.md", "/home/u/", "/home/u/c.md"},
      {"/abs/a.md", "/home/u", "/abs/a.md"},
      {"kova://open?x=a.md", "/home/u", "kova://open?x=a.md"},
      {"a.md", "", "a.md"},
      {"a.md", "relative/cwd", "a.md"},
      {"", "/home/u", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_launch_arg(c.arg, c.cwd), c.resolved) << c.arg << " in " << c.cwd;
}

}  // namespace
}  // namespace kova
