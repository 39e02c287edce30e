// Whole-file reads and replacing writes of small files.
#pragma once

#include <sys/stat.h>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zeph {

// "<strerror text> (os error <n>)".
std::string os_error_text(int error);

// Metadata with links followed; nothing when it cannot be read.
std::optional<struct stat> file_status(const std::string& path);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::string& path);

// Writes "<path>.tmp" and renames it over `path`, so a reader sees the old or the new content.
Status replace_file(const std::string& path, std::string_view content);

}  // namespace zeph
