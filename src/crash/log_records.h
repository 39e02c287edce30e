#pragma once
// Reading back the log's record lines: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova {

struct LogTimestamp {
  std::string text;      // "YYYY-MM-DD HH:MM:SS" as it stands in the line
  std::int64_t seconds;  // since 1970-01-01 00:00:00 UTC
};

// The date and time that open a record line; nothing when they are missing or malformed.
// Hours, minutes and seconds are not range-checked; a day past the month's end counts on.
std::optional<LogTimestamp> parse_log_timestamp(std::string_view line);

// Byte index where the line holding byte `position` begins.
std::size_t log_line_start(std::string_view text, std::size_t position);

// Days since 1970-01-01 in the proleptic Gregorian calendar (negative before it).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// A line that begins a record of `target` at `level` whose message begins with `message_start`.
// Only the bracket positions of the date and time are checked, so a malformed date still counts.
bool is_record_start(std::string_view line, std::string_view target, std::string_view level,
                     std::string_view message_start);

}  // namespace kova
