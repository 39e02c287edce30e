#pragma once
// agent_ready, agent_reply, set_immersive and set_system_bars_light: the front end calls
// them from its automation channel and mobile layout; on this desktop they only accept.

#include "lib/command_table.h"

namespace kova::commands {
shell::Answer accept(const Args&, const shell::Invocation&);
}
