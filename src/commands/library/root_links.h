#pragma once
// zeph_adopt_root and zeph_relink_root: a root name of the default library gets a local
// folder, or its folder changes, in the portable environment alone.

#include <string>

#include "command_api/command_api.h"

namespace kova::library {

// "." and "..", separators and control characters can never name a root.
bool is_acceptable_root_name(std::string_view name);

shell::Answer zeph_adopt_root(const Args&, const shell::Invocation&);
shell::Answer zeph_relink_root(const Args&, const shell::Invocation&);

}  // namespace kova::library
