/*
 * Keeps a map from root names to folders in a JSON side file and invents names for new folders.
 * Loading reports no errors: an unreadable or malformed file gives an empty map. Saving therefore
 * inspects the existing file again and renames a damaged one before writing, or the names in it
 * would be overwritten. None of the functions here takes the lock itself, so a caller that loads,
 * changes and saves must hold it across all three steps.
 */
#include "commands/library/portable_env.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "commands/common/os_error.h"
#include "commands/files/file_commands.h"
#include "commands/files/file_writing.h"
#include "commands/library/json_text.h"
#include "json/limited_json.h"
#include "log/log.h"

namespace kova::library {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string json_string(std::string_view text) { return compact_text(nlohmann::json(std::string(text))); }

bool looks_like_windows_path(std::string_view path) {
  // A letter and a colon are enough, so "C:", "C:\Notes" and "C:/Notes" all count. The other
  // accepted form is a leading double backslash.
  const bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.starts_with("\\\\");
}

// The last component of the folder read as a path; empty when there is none.
std::string_view last_component_of(std::string_view folder) {
  const bool windows = looks_like_windows_path(folder);
  std::size_t prefix = 0;
  if (windows && folder.starts_with("\\\\")) {
    // \\server\share is a prefix, not components.
    std::size_t separators = 0;
    prefix = 2;
    // Stops on the second separator after the leading pair. In "\\server\share\x" that is index
    // 14, leaving "\x" to split; a bare "\\server\share" runs to the end and leaves no component.
    while (prefix < folder.size() && separators < 2) {
      if (is_separator(folder[prefix])) ++separators;
      if (separators < 2) ++prefix;
    }
  } else if (windows) {
    prefix = 2;
  }
  std::vector<std::string_view> parts;
  std::size_t start = prefix;
  // The loop runs one step past the last character so that the final part is closed as well.
  for (std::size_t i = prefix; i <= folder.size(); ++i) {
    // Outside Windows paths a backslash is an ordinary character, so "/home/u/a\b" ends in the
    // single component "a\b".
    const bool boundary = i == folder.size() || folder[i] == '/' || (windows && folder[i] == '\\');
    if (!boundary) continue;
    const std::string_view part = folder.substr(start, i - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = i + 1;
  }
  // A path ending in ".." does not spell the name of the folder it leads to, so it counts as
  // having none.
  if (parts.empty() || parts.back() == "..") return {};
  return parts.back();
}

bool keeps_character(UChar32 c) {
  if (c == '_') return true;
  // U8_NEXT gives a negative value for malformed UTF-8, which must not reach the property lookups;
  // the caller writes a dash instead.
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Each rejected character becomes its own dash and runs are not merged, so "My Notes (2024)" gives
// "My-Notes--2024-".
std::string root_name_base(std::string_view folder) {
  const std::string_view component = last_component_of(folder);
  if (component.empty()) return "root";
  std::string base;
  const auto* bytes = reinterpret_cast<const uint8_t*>(component.data());
  const int32_t length = static_cast<int32_t>(component.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // Moves i past the whole sequence, so a kept character is copied with all its bytes.
    U8_NEXT(bytes, i, length, c);
    if (keeps_character(c)) {
      base.append(component.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      base.push_back('-');
    }
  }
  return base;
}

enum class FileState { missing, sound, damaged };

FileState state_of(const std::string& path) {
  const commands::FileBytes file = commands::read_whole_file(path);
  if (file.error) {
    struct stat st;
    // A file that exists but cannot be read counts as damaged, not missing, so saving moves it
    // aside. lstat does not follow links, so a dangling link also counts as present.
    return ::lstat(path.c_str(), &st) == 0 ? FileState::damaged : FileState::missing;
  }
  return parse_portable_env(file.bytes) ? FileState::sound : FileState::damaged;
}

// Renames the damaged file to "<path>.damaged", "<path>.damaged-2", ... without replacing one.
std::optional<std::string> move_aside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = n == 1 ? path + ".damaged" : fmt::format("{}.damaged-{}", path, n);
    const int code = commands::rename_no_replace(path, aside);
    if (code == 0) {
      log::write(log::Level::warn, "zeph", fmt::format("{} was damaged; kept as {}", path, aside));
      return std::nullopt;
    }
    // Only a taken name leads to the next number. Another error would not be cured by a new name,
    // so it is returned.
    if (code != EEXIST) return commands::os_error_text(code);
  }
  return commands::os_error_text(EEXIST);
}

}  // namespace

std::string env_file_path(const std::string& library_file) { return library_file + ".env.json"; }

// A path made only of separators becomes empty, so "/" gives "" and later the name "root"; "C:\"
// becomes "C:".
std::string trim_folder(std::string_view folder) {
  while (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
  return std::string(folder);
}

std::unique_lock<std::mutex> lock_portable_envs() {
  // One mutex serves all libraries. It is not recursive, so a thread that holds the lock must not
  // ask for it again.
  static std::mutex mutex;
  return std::unique_lock(mutex);
}

std::optional<PortableEnv> parse_portable_env(std::string_view text) {
  // A parse failure is turned into JSON null, which the object test then rejects.
  const auto value = parse_json_limited(text).value_or(nullptr);
  if (!value.is_object()) return std::nullopt;
  PortableEnv env;
  for (const auto& [name, folder] : value.items()) {
    // One value that is not text rejects the whole file; no partial map is returned.
    if (!folder.is_string()) return std::nullopt;
    env.emplace(name, folder.get<std::string>());
  }
  return env;
}

PortableEnv load_portable_env(const std::string& library_file) {
  const commands::FileBytes file = commands::read_whole_file(env_file_path(library_file));
  if (file.error) return {};
  return parse_portable_env(file.bytes).value_or(PortableEnv{});
}

std::string format_portable_env(const PortableEnv& env) {
  if (env.empty()) return "{}";
  std::string text = "{\n";
  bool first = true;
  for (const auto& [name, folder] : env) {
    if (!first) text += ",\n";
    first = false;
    text += "  " + json_string(name) + ": " + json_string(folder);
  }
  text += "\n}";
  return text;
}

std::optional<std::string> save_portable_env(const std::string& library_file, const PortableEnv& env) {
  const std::string path = env_file_path(library_file);
  if (state_of(path) == FileState::damaged) {
    // If the damaged file cannot be moved, the save is given up and that file stays in place.
    if (auto error = move_aside(path)) return error;
  }
  return commands::replace_private_file(path, format_portable_env(env));
}

std::string derive_root_name(const PortableEnv& env, std::string_view folder) {
  const std::string trimmed = trim_folder(folder);
  for (const auto& [name, existing] : env) {
    // Both sides are trimmed, so "/x/" finds the name stored for "/x" and no second name is made.
    if (trim_folder(existing) == trimmed) return name;
  }
  const std::string base = root_name_base(trimmed);
  std::string candidate = base;
  // Numbering starts at 2: with "Notes" and "Notes-2" taken, the result is "Notes-3".
  for (int n = 2; env.contains(candidate); ++n) candidate = fmt::format("{}-{}", base, n);
  return candidate;
}

void forget_env_root(PortableEnv& env, std::string_view folder) {
  // Only the stored folder is trimmed, so the argument must arrive trimmed: "/x" removes an entry
  // "/x/", but "/x/" matches nothing.
  std::erase_if(env, [&](const auto& entry) { return trim_folder(entry.second) == folder; });
}

nlohmann::json portable_env_json(const PortableEnv& env) {
  // Starting from an explicit object makes an empty environment come out as {} and not null.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, folder] : env) object[name] = folder;
  return object;
}

}  // namespace kova::library
