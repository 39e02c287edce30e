/*
 * Resolves a directory code or name sent by the front end to a path on this system. A name is
 * first turned into its number, so that one switch serves both forms. The paths come from GLib's
 * user folders, from XDG variables with fallbacks under the home folder, or from the caller's
 * identifier and local data folder. Nothing here creates a folder or checks that it exists.
 */
#include "plugins/base_dirs.h"

#include <cstdlib>

#include <glib.h>

#include "data_dirs.h"
#include "plugins/bundle_kind.h"
#include "plugins/path_rules.h"

namespace shell::plugins {
namespace {

// GLib returns null for a user folder that is not configured; the fallback is then a plain English
// name under the home folder.
std::string special_dir(GUserDirectory which, const char* fallback) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? dir : home_dir() + "/" + fallback;
}

// An unset, empty or relative value is ignored: XDG_CACHE_HOME="cache" still gives the home folder
// plus "/.cache".
std::string env_dir(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  return (value && value[0] == '/') ? value : home_dir() + "/" + fallback_under_home;
}

}  // namespace

std::optional<std::string> base_directory(const nlohmann::json& which, const std::string& identifier,
                                          const std::string& app_local_data) {
  // Each index is the code used in the switch below, so both must change together. Slot 0 is null
  // and must not be compared with a string, hence the loop from 1.
  static const char* const names[] = {nullptr,    "Audio",      "Cache",   "Config",       "Data",     "LocalData",
                                      "Document", "Download",   "Picture", "Public",       "Video",    "Resource",
                                      "Temp",     "AppConfig",  "AppData", "AppLocalData", "AppCache", "AppLog",
                                      "Desktop",  "Executable", "Font",    "Home",         "Runtime",  "Template"};
  // Stays -1 for an unknown name or another JSON type, which ends in the default branch.
  int code = -1;
  if (which.is_number_integer()) {
    code = which.get<int>();
  } else if (which.is_string()) {
    for (int i = 1; i < 24; ++i) {
      if (which.get<std::string>() == names[i]) code = i;
    }
  }
  const std::string data = env_dir("XDG_DATA_HOME", ".local/share");
  const std::string config = env_dir("XDG_CONFIG_HOME", ".config");
  const std::string cache = env_dir("XDG_CACHE_HOME", ".cache");
  switch (code) {
    case 1: return special_dir(G_USER_DIRECTORY_MUSIC, "Music");
    case 2: return cache;
    case 3: return config;
    case 4:
    case 5: return data;
    case 6: return special_dir(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case 7: return special_dir(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
    case 8: return special_dir(G_USER_DIRECTORY_PICTURES, "Pictures");
    case 9: return special_dir(G_USER_DIRECTORY_PUBLIC_SHARE, "Public");
    case 10: return special_dir(G_USER_DIRECTORY_VIDEOS, "Videos");
    case 11: {
      std::string exe = executable_path();
      return parent_path(exe).value_or("/");
    }
    case 12: return std::string(g_get_tmp_dir());
    case 13: return config + "/" + identifier;
    case 14:
    case 15: return app_local_data;
    case 16: return cache + "/" + identifier;
    case 17: return app_local_data + "/logs";
    case 18: return special_dir(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case 19: return env_dir("XDG_BIN_HOME", ".local/bin");
    case 20: return data + "/fonts";
    case 21: return home_dir();
    // The runtime folder has no fallback under the home folder, so the answer may be empty.
    case 22: {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (runtime && runtime[0] == '/') return std::string(runtime);
      return std::nullopt;
    }
    case 23: return special_dir(G_USER_DIRECTORY_TEMPLATES, "Templates");
    default: return std::nullopt;
  }
}

}  // namespace shell::plugins
