#pragma once
// Writes that never leave a half-written document: the bytes go to a temporary file in
// the target's folder, are flushed, and the file is then renamed into place.

#include <optional>
#include <string>
#include <string_view>

namespace kova::commands {

// Replaces (or creates) `path` with `bytes`. No folder is created. The error is the
// operating system's text. A new file is 0600, a replaced one keeps its mode; in the program's
// own folders (files::own_folders) the file is always 0600 and the folders on the way 0700.
std::optional<std::string> replace_file(const std::string& path, std::string_view bytes);

// As replace_file, and the file is readable and writable by its owner only (0600), whatever it
// was before: for the program's own records of what the user typed.
std::optional<std::string> replace_private_file(const std::string& path, std::string_view bytes);

// Creates `path` with `bytes` unless something is there already; never replaces.
enum class CreateResult { created, existed };
struct CreateOutcome {
  CreateResult result = CreateResult::created;
  std::optional<std::string> error;
};
CreateOutcome create_file_exclusively(const std::string& path, std::string_view bytes);

// Creates the folder and its missing ancestors (0700); an existing folder is not an error, and
// in the program's own folders it and those above it are tightened to 0700. Returns errno, or 0.
int make_dirs(const std::string& path);

// Moves `from` to `to` and fails with EEXIST rather than replace anything. Returns errno or 0.
int rename_no_replace(const std::string& from, const std::string& to);

// The same between open folders (AT_FDCWD for the working folder); names are taken as
// renameat(2) takes them, so a link as the last component is moved, never followed.
int rename_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// replace_file for the entry `name` of the open folder `dir_fd`: the temporary file and the
// rename stay in that folder. A link or anything but a regular file at `name` is refused
// ("not a regular file: <name>"), never followed.
std::optional<std::string> replace_file_at(int dir_fd, const std::string& name, std::string_view bytes);

// A new, empty temporary file beside `target` with a name the watchers pass over;
// fd is -1 and error the errno when none could be created.
struct OpenedTemp {
  int fd = -1;
  int error = 0;
  std::string path;
};
OpenedTemp open_temp_beside(const std::string& target);

// The file a symbolic link points to (so a save keeps the link), else the path itself.
std::string resolve_link(const std::string& path);

// Flushes the folder that holds `path`, so a rename into it survives a crash.
void sync_folder_of(const std::string& path);

// Whether a file name is one of this writer's temporary files, which watchers pass over.
bool is_temporary_write_name(std::string_view name);

}  // namespace kova::commands
