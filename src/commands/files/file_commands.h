#pragma once
// read_file, write_file, write_file_unless_changed, read_file_b64, write_file_b64, path_exists, ensure_file,
// create_dir, canonicalize_path, rename_path and trash_path.

#include <optional>
#include <string>

#include "command_api/command_api.h"

namespace kova::commands {

shell::Answer read_file(const Args&, const shell::Invocation&);
shell::Answer write_file(const Args&, const shell::Invocation&);
// Writes the content only while the file still holds the bytes whose SHA-256 (hex) the caller
// gives, or is missing; answers whether it wrote. Another program's change is never replaced.
shell::Answer write_file_unless_changed(const Args&, const shell::Invocation&);
shell::Answer read_file_b64(const Args&, const shell::Invocation&);
shell::Answer write_file_b64(const Args&, const shell::Invocation&);
shell::Answer path_exists(const Args&, const shell::Invocation&);
shell::Answer ensure_file(const Args&, const shell::Invocation&);
shell::Answer create_dir(const Args&, const shell::Invocation&);
shell::Answer canonicalize_path(const Args&, const shell::Invocation&);
shell::Answer rename_path(const Args&, const shell::Invocation&);
shell::Answer trash_path(const Args&, const shell::Invocation&);

// The whole file; the error is the operating system's text.
struct FileBytes {
  std::string bytes;
  std::optional<std::string> error;
};
FileBytes read_whole_file(const std::string& path);

// The whole file as UTF-8 text, or the error text of read_file.
FileBytes read_text_file(const std::string& path);

}  // namespace kova::commands
