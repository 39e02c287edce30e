#pragma once
// The log file as crash detection and the diagnostics report read it.

#include <optional>
#include <string>

namespace kova {

// The whole of "kova-md.log" in a log folder as UTF-8 text, or why it could not be read.
struct LogRead {
  std::optional<std::string> text;
  std::string error;  // the system's error text, when there is no text
};

LogRead read_log_file(const std::string& log_folder);

}  // namespace kova
