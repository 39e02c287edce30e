#pragma once
// sync_write_document and sync_move_document: the document sync's writes, which never leave
// the root's folder. The path below the root must name a document the sync keeps (plain names,
// none hidden, a Markdown file); each folder on the way is opened from the one above without
// following a link, so a link met on the way (also one made after any check the caller did) is
// refused, not followed. Free functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "command_api/command_api.h"

namespace kova::commands {

// Whether a "/"-separated path below a root names a document the sync keeps: every segment a
// plain name (not empty, ".", "..", hidden, or holding a NUL), the last one a Markdown file.
bool is_synced_document_path(std::string_view relative);

// Writes `bytes` to `relative` below `root` as replace_file does, creating the missing folders
// (the root's own too). The error is a text.
std::optional<std::string> write_synced_document(const std::string& root, std::string_view relative,
                                                 std::string_view bytes);

// Moves the file `from` to `relative` below `root`, creating the missing folders; never
// replaces anything. The error is a text.
std::optional<std::string> move_synced_document(const std::string& from, const std::string& root,
                                                std::string_view relative);

shell::Answer sync_write_document(const Args&, const shell::Invocation&);
shell::Answer sync_move_document(const Args&, const shell::Invocation&);

}  // namespace kova::commands
