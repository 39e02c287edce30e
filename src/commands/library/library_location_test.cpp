/*
 * Checks how library ids, home variables and overrides combine into a file path. The tests change
 * the environment through a LibraryHome and then call library_file_path, which reads the variables
 * anew on each call. They also look at its side effect, the created parent folder.
 */
#include "commands/library/library_location.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/library/library_testing.h"

namespace kova::library {
namespace {

using testing::LibraryHome;

TEST(LibraryFilePath, ResolvesEachLibraryFromHomeOrOverride) {
  struct Case {
    std::string id;
    std::optional<std::string> zeph_override, memory_override;
    std::string expected_tail;  // after the home folder, or the whole path when overridden
    bool overridden = false;
  };
  // The last row sets both overrides to show that the ai-memory library ignores the one meant for
  // zeph.
  const std::vector<Case> cases = {
      {"zeph", {}, {}, "/.orrery/kova-md-zeph/memory.orrery"},
      {"", {}, {}, "/.orrery/kova-md-zeph/memory.orrery"},
      {"ai-memory", {}, {}, "/.orrery/kova-md-ai/memory.orrery"},
      {"zeph", "relative/lib.orrery", {}, "relative/lib.orrery", true},
      {"ai-memory", "ignored.orrery", "{home}/ai/lib.orrery", "{home}/ai/lib.orrery", true},
  };
  for (const Case& c : cases) {
    LibraryHome home;
    // Home paths are known only once the case runs, so the rows write "{home}", whose 6 characters
    // are replaced here.
    const auto in_home = [&](std::string text) {
      if (text.starts_with("{home}")) text.replace(0, 6, home.home.path());
      return text;
    };
    home.env.set("KOVA_ZEPH_ORRERY_LIB", c.zeph_override);
    home.env.set("KOVA_AI_MEMORY_ORRERY_LIB",
                 c.memory_override ? std::optional(in_home(*c.memory_override)) : std::nullopt);
    const auto path = library_file_path(c.id);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path.value(), c.overridden ? in_home(c.expected_tail) : home.home.path() + c.expected_tail) << c.id;
  }
  // The relative override made a folder in the working directory, outside the temporary home, so
  // it is removed by hand.
  std::filesystem::remove_all("relative");
}

TEST(LibraryFilePath, RefusesUnknownIdsAndMissingHome) {
  LibraryHome home;
  // Neither letter case nor a trailing blank is forgiven.
  for (const char* id : {"Zeph", "zeph ", "other"}) {
    EXPECT_EQ(library_file_path(id).error(), fmt::format("zeph bridge: unknown library '{}'", id));
  }
  home.env.set("HOME", std::nullopt);
  // With HOME gone, USERPROFILE takes over as the base of the same path.
  home.env.set("USERPROFILE", home / "profile");
  EXPECT_EQ(library_file_path("zeph").value(), home / "profile/.orrery/kova-md-zeph/memory.orrery");
  home.env.set("USERPROFILE", std::nullopt);
  // The home check comes first, even for an unknown id.
  for (const char* id : {"zeph", "other"}) {
    EXPECT_EQ(library_file_path(id).error(), "zeph bridge: no home directory in env");
  }
  // USERPROFILE is still unset from above, so there is nothing left to fall back on.
  home.env.set("HOME", "\xff\xfe");  // not UTF-8: counts as unset
  EXPECT_FALSE(library_file_path("zeph").ok());
}

// The home text is joined as it stands: a trailing backslash stays and the slash is added after
// it.
TEST(LibraryFilePath, KeepsHomeTextAndCreatesTheFolder) {
  LibraryHome home;
  home.env.set("HOME", home / "back\\");
  EXPECT_EQ(library_file_path("zeph").value(), home / "back\\/.orrery/kova-md-zeph/memory.orrery");
  home.env.set("KOVA_ZEPH_ORRERY_LIB", home / "not/yet/there/lib.orrery");
  // The call alone must create all three missing levels, though the library file itself is not
  // written.
  ASSERT_TRUE(library_file_path("zeph").ok());
  struct stat st;
  EXPECT_EQ(::stat((home / "not/yet/there").c_str(), &st), 0);
}

}  // namespace
}  // namespace kova::library
