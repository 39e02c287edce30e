/*
 * Parses record lines by fixed byte positions. The timestamp parser and the record matcher both
 * start with the same bracket check, which also guarantees the length their later slicing relies
 * on. The parser then demands whole numbers and a plausible month and day, so a line can begin a
 * record and still yield no timestamp.
 */
#include "crash/log_records.h"

#include <algorithm>
#include <charconv>

namespace kova {
namespace {

constexpr std::size_t kPrefixLength = 22;  // "[YYYY-MM-DD][HH:MM:SS]"

bool has_timestamp_brackets(std::string_view line) {
  return line.size() >= kPrefixLength && line[0] == '[' && line[11] == ']' && line[12] == '[' && line[21] == ']';
}

// A whole signed decimal integer: an optional sign, then digits only.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  // from_chars takes a minus sign but no plus, so the plus is removed here; without the second
  // check "+-1" would pass as -1.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t value;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first three pieces of `text` split at `separator`, each a whole integer.
bool parse_three(std::string_view text, char separator, std::int64_t (&out)[3]) {
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = text.find(separator);
    // The first two pieces need a separator after them; the third may run to the end or stop at a
    // further separator, whose remainder is ignored.
    if (end == std::string_view::npos && i < 2) return false;
    auto value = parse_integer(text.substr(0, end));
    if (!value) return false;
    out[i] = *value;
    if (end != std::string_view::npos) text.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

std::optional<LogTimestamp> parse_log_timestamp(std::string_view line) {
  if (!has_timestamp_brackets(line)) return std::nullopt;
  const std::string_view date = line.substr(1, 10);
  const std::string_view time = line.substr(13, 8);
  std::int64_t ymd[3], hms[3];
  if (!parse_three(date, '-', ymd) || !parse_three(time, ':', hms)) return std::nullopt;
  const auto [year, month, day] = ymd;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const std::int64_t seconds = hms[0] * 3600 + hms[1] * 60 + hms[2] + days_from_civil(year, month, day) * 86400;
  return LogTimestamp{std::string(date) + " " + std::string(time), seconds};
}

std::size_t log_line_start(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  if (position == 0) return 0;
  // The search starts one byte before the position, so a newline belongs to the line it ends: in
  // "ab\ncd" position 2 gives 0 and position 3 gives 3.
  const std::size_t newline = text.rfind('\n', position - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, which puts the leap day last.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Rounds down for negative years too: -1 gives era -1 and year 399 within it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * ((month + 9) % 12) + 2) / 5 + day;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The day of the year counts from 1, and the constant allows for that: 1970-01-01 gives 4 *
  // 146097 + 135081 - 719469 = 0.
  return era * 146097 + doe - 719469;
}

bool is_record_start(std::string_view line, std::string_view target, std::string_view level,
                     std::string_view message_start) {
  if (!has_timestamp_brackets(line)) return false;
  std::string_view rest = line.substr(kPrefixLength);
  for (std::string_view field : {target, level}) {
    // The closing bracket must follow the field directly, so "panics" does not pass for "panic".
    if (!rest.starts_with('[') || !rest.substr(1).starts_with(field) || rest.substr(1 + field.size(), 1) != "]") {
      return false;
    }
    rest.remove_prefix(field.size() + 2);
  }
  return rest.starts_with(" ") && rest.substr(1).starts_with(message_start);
}

}  // namespace kova
