/*
 * Reads the log, keeps its end and redacts just that part. An unreadable log takes the same path,
 * its error text standing in for the body.
 */
#include "crash/diagnostics_report.h"

#include <string_view>

#include <fmt/format.h>

#include "crash/redaction.h"
#include "text/utf8.h"

namespace kova {
namespace {

constexpr std::size_t kTailBytes = 16384;

std::string_view tail(std::string_view text) {
  if (text.size() <= kTailBytes) return text;
  // The cut only moves forward, past the rest of a split character, so the tail may shrink but
  // never exceeds the limit.
  std::size_t start = text.size() - kTailBytes;
  while (!text::starts_character(text, start)) ++start;
  return text.substr(start);
}

}  // namespace

nlohmann::ordered_json diagnostics_report(const LogRead& log) {
  const std::string body = log.text ? std::string(tail(*log.text)) : fmt::format("(log unavailable: {})", log.error);
  nlohmann::ordered_json report;
  report["os"] = "linux";
  report["body"] = redact_log_text(body);
  return report;
}

nlohmann::ordered_json report_diagnostics(const std::string& log_folder) {
  return diagnostics_report(read_log_file(log_folder));
}

}  // namespace kova
