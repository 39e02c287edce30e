#pragma once
#include <memory>

#include "shell/plugin.h"

namespace kova::log {
// Starts the log file in $APPLOCALDATA/logs when the shell starts its plugins; a log
// that cannot be opened stops the start.
std::unique_ptr<shell::Plugin> plugin();
}  // namespace kova::log
