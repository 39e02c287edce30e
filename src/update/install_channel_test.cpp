/*
 * Runs a table of made-up environments and paths through the detection, with a map standing in for
 * the process environment, and then checks the exact JSON text.
 */
#include "update/install_channel.h"

#include <map>

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(InstallChannel, FromEnvironmentAndExecutablePath) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* exe;
    const char* id;
    bool self_update, check;
  };
  // The less obvious rows: an empty SNAP still counts as set, SNAP wins over APPIMAGE, and
  // "/opt/usr/kova-md" is "unknown" because "/usr/" has to stand at the very start.
  const Case cases[] = {
      {{{"SNAP", ""}}, "/snap/kova/1/kova-md", "snap", false, false},
      {{{"SNAP", "/snap/x"}, {"APPIMAGE", "/a.AppImage"}}, "/tmp/x", "snap", false, false},
      {{{"FLATPAK_ID", "ai.kova.md"}}, "/app/bin/kova-md", "flatpak", false, false},
      {{{"APPIMAGE", "/home/u/Kova.AppImage"}}, "/tmp/.mount_x/kova-md", "appimage", true, true},
      {{}, "/usr/bin/kova-md", "deb", false, false},
      {{}, "/home/u/src/build/kova-md", "unknown", false, false},
      {{}, "/opt/usr/kova-md", "unknown", false, false},
      {{}, "", "unknown", false, false},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      // A variable set to empty text must come back as a value, not as nullopt, or the first row
      // would fail.
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    InstallChannelInfo info = detect_install_channel(env, c.exe);
    EXPECT_EQ(info.id, c.id) << c.exe;
    EXPECT_EQ(info.can_self_update, c.self_update) << c.exe;
    EXPECT_EQ(info.should_check, c.check) << c.exe;
  }
  // ordered_json keeps the members in insertion order, which makes a comparison of the whole text
  // possible.
  EXPECT_EQ(InstallChannelInfo({"deb", false, false}).to_json().dump(),
            R"({"id":"deb","canSelfUpdate":false,"shouldCheck":false})");
}

}  // namespace
}  // namespace kova
