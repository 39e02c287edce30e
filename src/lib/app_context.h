#pragma once
#include <string_view>

#include "shell/context.h"

namespace kova {

// The built-in configuration file, as text.
std::string_view app_config_text();

// The shell's context from the configuration and the embedded front end.
// Throws when a value of the configuration does not parse.
shell::AppContext build_app_context(shell::EmbeddedAssets assets, std::string_view config_text = app_config_text());

}  // namespace kova
