#pragma once
// How this copy was installed, which decides whether it looks for updates itself.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kova {

struct InstallChannelInfo {
  std::string id;  // "snap", "flatpak", "appimage", "deb" or "unknown"
  bool can_self_update = false;
  bool should_check = false;

  nlohmann::ordered_json to_json() const;
};

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// From the environment (SNAP, FLATPAK_ID, APPIMAGE: set counts, whatever the value)
// and the executable's path.
InstallChannelInfo detect_install_channel(const EnvLookup& env, const std::string& executable_path);
InstallChannelInfo detect_install_channel();

// The running executable's full path, or empty.
std::string executable_path();

}  // namespace kova
