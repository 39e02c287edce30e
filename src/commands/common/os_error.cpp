#include "commands/common/os_error.h"

#include <cstring>

#include <fmt/format.h>

namespace kova::commands {

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU variant may return a static text instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, code);
}

}  // namespace kova::commands
