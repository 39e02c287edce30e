#pragma once
// open_file_dialog and save_file_dialog: the system's file chooser for Markdown documents,
// with the open dialog's folder memory "last_open_dir".

#include <optional>
#include <string>
#include <vector>

#include "command_api/command_api.h"

namespace kova::commands {

// "<local data folder>/last_open_dir", or nothing when that folder is unknown.
std::optional<std::string> last_open_dir_path(const std::string& app_local_data_dir);

// The remembered folder, trimmed, when it still names a folder.
std::optional<std::string> remembered_start_folder(const std::optional<std::string>& memory_file);

// Stores the folder of `chosen` (not for content:// addresses); failures are ignored.
void remember_folder(const std::optional<std::string>& memory_file, const std::string& chosen);

// The "Markdown" filter's patterns: each extension in any letter case, e.g. "*.[mM][dD]".
std::vector<std::string> markdown_dialog_filter(const std::vector<std::string>& extensions);

shell::Answer open_file_dialog(const Args&, const shell::Invocation&);
shell::Answer save_file_dialog(const Args&, const shell::Invocation&);

}  // namespace kova::commands
