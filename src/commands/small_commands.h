#pragma once
// Commands that answer at once on the delivering thread, plus install_channel and cloud_config.

#include <optional>

#include "command_api/command_api.h"
#include "log/log.h"

namespace kova::commands {

// agent_ready, set_immersive, set_system_bars_light: the front end calls them
// from its automation channel and mobile layout; on this desktop they only accept.
shell::Answer accept(const Args&, const shell::Invocation&);

// The front end's diagnostics to standard error, and some kinds to the log.
shell::Answer agent_log(const Args&, const shell::Invocation&);

// A desktop notification.
shell::Answer kova_notify(const Args&, const shell::Invocation&);

shell::Answer install_channel(const Args&, const shell::Invocation&);
// The cloud service's addresses and keys as the configuration and environment give them.
shell::Answer cloud_config(const Args&, const shell::Invocation&);

// The level at which a forwarded kind reaches the log; none for standard error only.
std::optional<log::Level> agent_log_level(std::string_view kind);

// Page text made safe for one log line: CR and LF written as \r and \n.
std::string one_line(std::string_view text);

}  // namespace kova::commands
