// The process-wide progress sink, read without a lock.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeph {

// Calls the installed sink on this thread; does nothing while none is installed.
void report_progress(std::string_view op, std::uint64_t done, std::uint64_t total);

}  // namespace zeph
