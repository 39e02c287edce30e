#pragma once
// zeph_archive_file and zeph_unarchive_file: a document goes to the trash and leaves the
// default library, or comes back from the trash and is read again.

#include <string>

#include "commands/library/library_commands.h"

namespace kova::library {

shell::Answer archive_file(const std::string& path, const Bridge& bridge);
shell::Answer unarchive_file(const std::string& path, const Bridge& bridge);

shell::Answer zeph_archive_file(const Args&, const shell::Invocation&);
shell::Answer zeph_unarchive_file(const Args&, const shell::Invocation&);

}  // namespace kova::library
