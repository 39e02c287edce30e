#pragma once
// zeph_reset_library: the engine moves the default library file aside, then the library's
// side files go; on request the roots' Markdown documents go to the trash first.

#include <string>

#include "command_api/command_api.h"
#include "commands/library/fallible.h"
#include "commands/library/zeph_bridge.h"

namespace kova::library {

// The reset report text {"backup":..,"reset":true,"trashed":n}, or the error text.
// Always the built-in engine, never the outside script, and no portable environment.
Fallible<std::string> reset_library(bool trash_files, const Engine& engine = builtin_engine());

shell::Answer zeph_reset_library(const Args&, const shell::Invocation&);

}  // namespace kova::library
