#pragma once
// Making folders, and the modes of the program's own files and folders (settings, the log, the
// library, the web view's data): those are the user's alone, whatever the umask. Free functions;
// any thread.

#include <sys/types.h>

#include <string>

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

}  // namespace kova::files
