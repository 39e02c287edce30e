#pragma once
// How this copy was packaged, as the app plugin and the updater report it: "appimage" when
// started from an AppImage, "deb" when the executable lies under /usr/, otherwise none.

#include <optional>
#include <string>

namespace shell::plugins {

std::optional<std::string> bundle_kind();
std::string executable_path();

}  // namespace shell::plugins
