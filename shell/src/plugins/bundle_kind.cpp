/*
 * Finds the running executable through /proc and derives the packaging from it, after the APPIMAGE
 * variable, which wins.
 */
#include "plugins/bundle_kind.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace shell::plugins {

std::string executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminator, so n sets the length.
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> bundle_kind() {
  if (std::getenv("APPIMAGE")) return "appimage";
  if (executable_path().rfind("/usr/", 0) == 0) return "deb";
  return std::nullopt;
}

}  // namespace shell::plugins
