#pragma once
#include <string_view>

namespace kova::log {

enum class Level { error, warn, info, debug };

// One record: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", UTC, to standard error.
void write(Level level, std::string_view target, std::string_view message);

}  // namespace kova::log
