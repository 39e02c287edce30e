#pragma once
// Where the per-user desktop integration files live, and which executable they point at.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/common/os_error.h"

namespace kova::default_apps {

struct UserDirs {
  std::string data_home;              // $XDG_DATA_HOME, or ~/.local/share
  std::string config_home;            // $XDG_CONFIG_HOME, or ~/.config
  std::vector<std::string> desktops;  // $XDG_CURRENT_DESKTOP's names, ASCII lower-case
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

UserDirs user_dirs(const EnvLookup& env);
UserDirs user_dirs_from_environment();

struct ExecutablePath {
  std::string path;   // as text, bytes that are not UTF-8 replaced by U+FFFD
  std::string error;  // the operating system's text when the path is unknown
};

ExecutablePath running_executable();

using commands::os_error_text;

}  // namespace kova::default_apps
