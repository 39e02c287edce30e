#pragma once
// The redacted tail of the log, for a report the user sends.

#include <string>

#include <nlohmann/json.hpp>

#include "crash/log_file.h"

namespace kova {

// {"os", "body"}: the last 16,384 bytes of the log (cut at a character start), redacted;
// when the log could not be read, a redacted "(log unavailable: ...)" text.
nlohmann::ordered_json diagnostics_report(const LogRead& log);

nlohmann::ordered_json report_diagnostics(const std::string& log_folder);

}  // namespace kova
