#pragma once
// The freedesktop trash: the home trash for files on the home trash's volume, the
// volume's own trash otherwise, each entry with an info record a restore can use.

#include <optional>
#include <string>

namespace kova::commands {

// Moves the file or folder at `path` into the trash; returns the error text of the move.
std::optional<std::string> move_to_trash(const std::string& path);

// The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::string home_trash_dir();

}  // namespace kova::commands
