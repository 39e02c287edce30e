#pragma once
// Finds the previous run's panic in the log and makes a short, redacted report of it.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kova {

// The window system's harmless teardown panic: the panic hook logs it as a WARN "shutdown"
// record and crash detection passes over it.
inline constexpr std::string_view kTeardownText = "cannot move state from Destroyed";

// {"crashed_version", "excerpt"} for the session before the last one (the last is the
// current run's) when it holds a panic record other than the harmless window teardown;
// nothing otherwise. `program_version` is the running program's, named in the header line.
std::optional<nlohmann::ordered_json> crash_excerpt(std::string_view log_text, std::string_view program_version);

// The same for "kova-md.log" in `log_folder`: null when nothing is to be reported or the
// file cannot be read.
nlohmann::ordered_json detect_last_crash(const std::string& log_folder, std::string_view program_version);

}  // namespace kova
