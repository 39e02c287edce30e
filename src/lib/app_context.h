#pragma once
#include <string_view>

#include "lib/cloud_addresses.h"
#include "shell/context.h"

namespace kova {

// The built-in configuration file, as text.
std::string_view app_config_text();

// The shell's context from the configuration and the embedded front end.
// The cloud addresses come from the configuration unless `env` overrides them.
// Throws when a value of the configuration does not parse.
shell::AppContext build_app_context(shell::EmbeddedAssets assets, std::string_view config_text = app_config_text(),
                                    const EnvironmentLookup& env = process_environment);

}  // namespace kova
