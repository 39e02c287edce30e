#pragma once
#include <string>
#include <string_view>

namespace kova::log {

enum class Level { error, warn, info, debug };

// Opens "kova-md.log" in `folder` (created when missing). Until then records go to
// standard error only. Throws when the file cannot be opened.
void start(const std::string& folder);

// One record "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" (UTC) to the file and to
// standard error, written whole. DEBUG records are dropped.
void write(Level level, std::string_view target, std::string_view message);

// The open log file's descriptor for writers that may not take locks (fatal signals), or -1.
int file_descriptor();

// The record text without its line break.
std::string format_record(Level level, std::string_view target, std::string_view message, long long unix_seconds);

}  // namespace kova::log
