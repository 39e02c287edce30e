#pragma once
// The commands detect_last_crash and report_diagnostics, answered from the log file.

#include "shell/invocation.h"

namespace kova {

class Args;

shell::Answer detect_last_crash_command(const Args&, const shell::Invocation& call);
shell::Answer report_diagnostics_command(const Args&, const shell::Invocation& call);

}  // namespace kova
