/*
 * Works out from environment variables and the executable's path how the program was installed.
 * The checks run in a fixed order and the first match wins, so a variable outweighs the path. The
 * overload without arguments feeds in the process's own environment and path.
 */
#include "update/install_channel.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace kova {

nlohmann::ordered_json InstallChannelInfo::to_json() const {
  return {{"id", id}, {"canSelfUpdate", can_self_update}, {"shouldCheck", should_check}};
}

InstallChannelInfo detect_install_channel(const EnvLookup& env, const std::string& executable) {
  if (env("SNAP")) return {"snap", false, false};
  if (env("FLATPAK_ID")) return {"flatpak", false, false};
  if (env("APPIMAGE")) return {"appimage", true, true};
  // A copy from the distribution's packages is updated by the package manager.
  if (executable.rfind("/usr/", 0) == 0) return {"deb", false, false};
  return {"unknown", false, false};
}

std::string executable_path() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the text is built from the returned length. A failure
  // gives -1 and thus an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

InstallChannelInfo detect_install_channel() {
  return detect_install_channel(
      [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
      },
      executable_path());
}

}  // namespace kova
