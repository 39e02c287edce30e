// Stored paths: "zeph://<root id>/<relative path>" for files under a library root.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zeph/portable.h"  // RootMap

namespace zeph {

// Replaces the calling thread's portable environment.
void set_portable_env(RootMap roots);
const RootMap& portable_env();

// The stored form of an absolute path under one of `roots` (the deepest wins); nothing when the
// path is already stored or lies under no root.
std::optional<std::string> to_portable_path(std::string_view path, const RootMap& roots);

// The file path a stored path names in the calling thread's environment; other texts unchanged.
std::string resolve_stored_path(std::string_view stored);

// The folder without any trailing '/' or '\'.
std::string_view strip_trailing_separators(std::string_view folder);

}  // namespace zeph
