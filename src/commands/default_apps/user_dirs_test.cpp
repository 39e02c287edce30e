/*
 * Checks the folder rules and desktop names against made-up environments, and the executable
 * lookup against the test program itself.
 */
#include "commands/default_apps/user_dirs.h"

#include <map>

#include <gtest/gtest.h>

namespace kova::default_apps {
namespace {

// The lambda keeps its own copy of the map, so the lookup stays usable after the argument is gone.
// An absent key gives nothing, while an empty value stays an empty string; the rules treat these
// as separate inputs.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

TEST(UserDirs, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* data_home;
    const char* config_home;
  };
  // Empty and relative values must give the same folders as unset ones; only an absolute path is
  // taken over.
  const Case cases[] = {
      {"unset", {{"HOME", "/home/u"}}, "/home/u/.local/share", "/home/u/.config"},
      {"set", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}}, "/d", "/c"},
      {"empty",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}},
       "/home/u/.local/share",
       "/home/u/.config"},
      {"relative",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", "./c"}},
       "/home/u/.local/share",
       "/home/u/.config"},
  };
  for (const auto& c : cases) {
    const UserDirs dirs = user_dirs(env_of(c.env));
    EXPECT_EQ(dirs.data_home, c.data_home) << c.name;
    EXPECT_EQ(dirs.config_home, c.config_home) << c.name;
  }
}

TEST(UserDirs, DesktopNamesAreLowerCasedAndSafe) {
  struct Case {
    const char* value;
    std::vector<std::string> names;
  };
  // "KDE::" yields two empty names, which are dropped. In "../evil:X-Cinnamon:.." the first name
  // holds a slash and the last is a parent reference, so only the middle one remains.
  const Case cases[] = {
      {"GNOME", {"gnome"}},
      {"ubuntu:GNOME", {"ubuntu", "gnome"}},
      {"KDE::", {"kde"}},
      {"../evil:X-Cinnamon:..", {"x-cinnamon"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(user_dirs(env_of({{"HOME", "/h"}, {"XDG_CURRENT_DESKTOP", c.value}})).desktops, c.names) << c.value;
  }
  // An unset variable takes a different path from the empty one above, with the same result.
  EXPECT_TRUE(user_dirs(env_of({{"HOME", "/h"}})).desktops.empty());
}

TEST(RunningExecutable, IsThisTestProgram) {
  const ExecutablePath exe = running_executable();
  EXPECT_EQ(exe.error, "");
  ASSERT_FALSE(exe.path.empty());
  EXPECT_EQ(exe.path.front(), '/');
  // This ties the test to the name of its binary; renaming that target means changing the text
  // here.
  EXPECT_NE(exe.path.find("default_apps_tests"), std::string::npos) << exe.path;
}

}  // namespace
}  // namespace kova::default_apps
