/*
 * Checks storing, resolving, the round trip between them and the separation of threads. Storing
 * takes its roots as an argument, while resolving depends on the environment set on the test's own
 * thread. The tests that set it therefore clear it at the end, so that no roots leak into the next
 * test on the same thread.
 */
#include "portable/portable_path.h"

#include <thread>

#include <gtest/gtest.h>

namespace zeph {
namespace {

TEST(ZephToPortablePath, StoredFormsUnderRoots) {
  const RootMap single = {{"notes", "C:\\Work\\Notes\\"}};
  const RootMap nested = {{"A", "C:\\Work"}, {"B", "C:\\Work\\Notes"}};
  const RootMap unix_root = {{"r", "/home/u/notes/"}};
  // Trimming leaves this root empty, so it takes in paths that start with a separator of either
  // kind but not "rel.md".
  const RootMap slash_root = {{"top", "/"}};
  // Trailing separators vanish, while a doubled one inside the path is kept as two slashes. The
  // misses differ from the root in a longer folder name, in letter case or in slash direction, and
  // none of them counts as a match.
  const struct {
    const RootMap* roots;
    const char* path;
    std::optional<std::string> expected;
  } cases[] = {
      {&single, "C:\\Work\\Notes\\daily\\a.md", "zeph://notes/daily/a.md"},
      {&single, "C:\\Work\\Notes", "zeph://notes"},
      {&single, "C:\\Work\\Notes\\", "zeph://notes"},
      {&single, "C:\\Work\\Notes\\\\", "zeph://notes"},
      {&single, "C:\\Work\\Notes/sub\\x.md", "zeph://notes/sub/x.md"},
      {&single, "C:\\Work\\Notes\\a\\\\b.md", "zeph://notes/a//b.md"},
      {&single, "C:\\Work\\NotesOld\\a.md", std::nullopt},
      {&single, "c:\\work\\notes\\a.md", std::nullopt},
      {&single, "C:/Work/Notes/a.md", std::nullopt},
      {&single, "zeph://unknown/a.md", std::nullopt},
      {&nested, "C:\\Work\\Notes\\a.md", "zeph://B/a.md"},
      {&nested, "C:\\Work\\other.md", "zeph://A/other.md"},
      {&unix_root, "/home/u/notes/a/b.md", "zeph://r/a/b.md"},
      {&slash_root, "", "zeph://top"},
      {&slash_root, "/etc/x.md", "zeph://top/etc/x.md"},
      {&slash_root, "\\x.md", "zeph://top/x.md"},
      {&slash_root, "rel.md", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(to_portable_path(c.path, *c.roots), c.expected) << c.path;
  EXPECT_EQ(to_portable_path("/a", RootMap{}), std::nullopt);
}

TEST(ZephResolveStoredPath, UsesTheThreadEnvironment) {
  set_portable_env({{"notes", "C:\\Work\\Notes\\"}, {"u", "/home/u/notes/"}, {"top", "/"}});
  const struct {
    const char* stored;
    const char* expected;
  } cases[] = {
      {"zeph://notes/a/b.md", "C:\\Work\\Notes\\a\\b.md"},
      {"zeph://u/a/b.md", "/home/u/notes/a/b.md"},
      {"zeph://u/a//b.md", "/home/u/notes/a//b.md"},
      {"zeph://u", "/home/u/notes"},
      {"zeph://u/", "/home/u/notes"},
      {"zeph://top/a.md", "/a.md"},
      {"zeph://top", ""},
      {"zeph://other/a.md", "zeph://other/a.md"},
      {"zeph://", "zeph://"},
      {"/plain/path.md", "/plain/path.md"},
      {"ZEPH://u/a.md", "ZEPH://u/a.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_stored_path(c.stored), c.expected) << c.stored;

  set_portable_env({{"", "/empty-id"}});
  EXPECT_EQ(resolve_stored_path("zeph://"), "/empty-id");
  // With no roots set, a reference comes back as it was stored.
  set_portable_env({});
  EXPECT_EQ(resolve_stored_path("zeph://u/a.md"), "zeph://u/a.md");
}

TEST(ZephResolveStoredPath, RoundTripsPathsUnderARoot) {
  const RootMap roots = {{"w", "C:\\Work\\Notes"}, {"u", "/home/u/notes"}};
  set_portable_env(roots);
  // The round trip is exact because these paths use their folder's own separator throughout. Mixed
  // separators would come back in one style.
  for (const char* path : {"C:\\Work\\Notes\\a\\b.md", "C:\\Work\\Notes", "/home/u/notes/x/y.md", "/home/u/notes"}) {
    const auto stored = to_portable_path(path, roots);
    ASSERT_TRUE(stored) << path;
    EXPECT_EQ(resolve_stored_path(*stored), path);
  }
  set_portable_env({});
}

TEST(ZephPortableEnv, IsPerThread) {
  set_portable_env({{"a", "/main"}});
  std::string seen_elsewhere;
  // The new thread has its own empty environment. Joining it at once finishes its write before the
  // text is read.
  std::thread([&] { seen_elsewhere = resolve_stored_path("zeph://a/x.md"); }).join();
  EXPECT_EQ(seen_elsewhere, "zeph://a/x.md");
  EXPECT_EQ(resolve_stored_path("zeph://a/x.md"), "/main/x.md");
  set_portable_env({});
}

}  // namespace
}  // namespace zeph
