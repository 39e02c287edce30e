#pragma once
// Making folders, and the modes of the program's own files and folders (settings, the log, the
// library, the web view's data): those are the user's alone, whatever the umask. Free functions;
// any thread.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kova::files {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// Creates the folder and any missing parents with `mode` (less the umask); folders that exist
// keep theirs. 0, or the errno of the first step that failed.
int make_folders(const std::string& path, mode_t mode = 0777);

// The mode for a file written anew in place of `path`: the old file's, or kPrivateFileMode for a
// file that is not there yet. Set it with fchmod: open(2)'s mode passes through the umask.
mode_t replacement_file_mode(const std::string& path);

// make_folders with kPrivateFolderMode.
inline int make_private_folders(const std::string& path) { return make_folders(path, kPrivateFolderMode); }

// The program's own folders, as the environment names them: its data folder (the application's
// local data, $XDG_DATA_HOME/ai.kova.md), its settings and cache folders ($XDG_CONFIG_HOME and
// $XDG_CACHE_HOME + "/ai.kova.md") and the libraries' folder ~/.orrery. What the program keeps
// there (conversations, memory notes, sync state, caches) is the user's alone.
std::vector<std::string> own_folders();

// The path with "." and empty components dropped and ".." taken back; empty for a relative path.
std::string lexical_path(const std::string& path);

// Whether the path is one of the own folders or lies in one.
bool in_own_folder(const std::string& path);

// For a folder in an own folder: it and each folder above it up to the own folder (both
// included) become kPrivateFolderMode, so a folder made earlier under another umask, by an
// older version or by hand is tightened. Links and folders of other owners are left alone; a
// path outside the own folders changes nothing.
void tighten_own_folders(const std::string& folder);

// make_private_folders, then tighten_own_folders. 0 or the errno of the failed step.
int make_own_folders(const std::string& path);

}  // namespace kova::files
