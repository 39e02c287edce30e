#include "commands/default_apps/default_apps_command.h"

#include "commands/default_apps/registration.h"

namespace kova::commands {

// A copy from a store never runs here, so the settings-page branch has no counterpart.
shell::Answer open_default_apps_settings_command(const kova::Args&, const shell::Invocation&) {
  const auto executable = default_apps::running_executable();
  if (!executable.error.empty()) return shell::Answer{false, nullptr, "current_exe: " + executable.error};
  if (auto failure =
          default_apps::register_markdown_handler(default_apps::user_dirs_from_environment(), executable.path)) {
    return shell::Answer{false, nullptr, *failure};
  }
  return shell::Answer{true, "registered", {}};
}

}  // namespace kova::commands
