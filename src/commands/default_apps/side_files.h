#pragma once
// Reads and whole-file replacements of the small integration files.

#include <optional>
#include <string>
#include <string_view>

namespace kova::default_apps {

// The file's bytes; nothing when it does not exist. Other failures set `error` (errno).
std::optional<std::string> read_side_file(const std::string& path, int& error);

// Creates the folder and its missing parents. Returns errno, or 0.
int make_folders(const std::string& path);

// Puts `text` in place through a temporary file in the same folder, flushed before the rename,
// so a reader sees the old file or the new one. An existing file keeps its permissions.
// Returns errno, or 0.
int replace_side_file(const std::string& path, std::string_view text);

// Replaces the file only when its bytes differ. Returns errno or 0; `changed` tells whether it wrote.
int update_side_file(const std::string& path, std::string_view text, bool& changed);

}  // namespace kova::default_apps
