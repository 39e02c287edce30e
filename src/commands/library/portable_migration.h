#pragma once
// The one-time move of a default library from absolute roots to portable references.

#include <string>

#include "commands/library/portable_env.h"
#include "commands/library/zeph_bridge.h"

namespace kova::library {

// True the first time a library file is claimed in this process; never again.
bool claim_migration(const std::string& library_file);

// Names every absolute root of the roots list in `env` (saved) and has the engine rewrite
// the library to the new references. The outcome is logged, not returned. The caller
// holds the portable-environment lock.
void migrate_absolute_roots(const std::string& library_file, PortableEnv& env, const Engine& engine);

}  // namespace kova::library
