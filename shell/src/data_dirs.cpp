/*
 * Builds per-application folder paths from the environment: an absolute XDG variable gives the
 * base, otherwise a fixed folder under the home does, and the identifier is appended. Only strings
 * are made; no folder is created.
 */
#include "data_dirs.h"

#include <cstdlib>

#include <glib.h>

namespace shell {
namespace {

std::string xdg_dir(const char* variable, const char* fallback_under_home, const std::string& identifier) {
  const char* value = std::getenv(variable);
  // Relative XDG base directories are ignored, as the XDG rules say.
  std::string base = (value && value[0] == '/') ? value : home_dir() + "/" + fallback_under_home;
  return base + "/" + identifier;
}

}  // namespace

std::string home_dir() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset.
  if (home && *home) return home;
  return g_get_home_dir();
}

std::string app_local_data_dir_for(const std::string& identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

std::string app_cache_dir_for(const std::string& identifier) { return xdg_dir("XDG_CACHE_HOME", ".cache", identifier); }

}  // namespace shell
