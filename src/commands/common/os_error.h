#pragma once
// The operating system's own wording for an error code, as every file command reports it.

#include <string>

namespace kova::commands {

// "<strerror text> (os error <code>)"
std::string os_error_text(int code);

}  // namespace kova::commands
