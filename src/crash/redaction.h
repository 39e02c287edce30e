#pragma once
// Log text made fit to leave the machine.

#include <string>
#include <string_view>

namespace kova {

// Replaces file paths by "<path>", library links by "zeph://<redacted>" and e-mail addresses
// by "<email>"; source locations of C++ files are kept, shortened by `shorten_source_path`.
// Safe from any thread.
std::string redact_log_text(std::string_view text);

}  // namespace kova
