/*
 * Works out the user's data and config folders, the current desktops' names and the path of the
 * running program. Variables are read through a lookup function, so the same rules serve the real
 * environment and a made-up one.
 */
#include "commands/default_apps/user_dirs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <glib.h>

namespace kova::default_apps {
namespace {

// An empty HOME counts as unset, and GLib then supplies the folder.
std::string home(const EnvLookup& env) {
  auto value = env("HOME");
  if (value && !value->empty()) return *value;
  return g_get_home_dir();
}

// The base directory rules ignore unset, empty and relative values.
std::string base_dir(const EnvLookup& env, const char* variable, const char* under_home) {
  auto value = env(variable);
  if (value && !value->empty() && value->front() == '/') return *value;
  return home(env) + "/" + under_home;
}

std::vector<std::string> desktop_names(const std::optional<std::string>& value) {
  std::vector<std::string> names;
  if (!value) return names;
  std::string name;
  // The added colon ends the last name too, so "ubuntu:GNOME" gives ubuntu and gnome without extra
  // code after the loop. Only ASCII letters are lowered, independent of the locale.
  for (char c : *value + ":") {
    if (c != ':') {
      name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      continue;
    }
    // A name that could climb out of the folder is not a desktop's name.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") names.push_back(name);
    name.clear();
  }
  return names;
}

}  // namespace

UserDirs user_dirs(const EnvLookup& env) {
  return {base_dir(env, "XDG_DATA_HOME", ".local/share"), base_dir(env, "XDG_CONFIG_HOME", ".config"),
          desktop_names(env("XDG_CURRENT_DESKTOP"))};
}

UserDirs user_dirs_from_environment() {
  return user_dirs([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
}

ExecutablePath running_executable() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {{}, os_error_text(errno)};
    // readlink neither terminates the text nor reports truncation. A result that fills the buffer
    // may be cut short, so a path of 256 bytes is read again with room for 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // The result is a new GLib string, copied before it is freed. For a path that was not UTF-8 it
  // no longer matches the bytes on disk.
  gchar* valid = g_utf8_make_valid(buffer.data(), static_cast<gssize>(buffer.size()));
  std::string path(valid);
  g_free(valid);
  return {path, {}};
}

}  // namespace kova::default_apps
