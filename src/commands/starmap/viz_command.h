#pragma once
// The command zeph_viz_3d: the default library drawn as a star map; answers the page's path.

#include "command_api/command_api.h"
#include "commands/library/library_commands.h"

namespace kova::starmap {

// The request text from the optional `mode`, `ego` and `bg` arguments.
std::string viz_request(const Args& args);

// The page path from the bridge's outcome, or the failure the user sees.
shell::Answer viz_answer(const library::Fallible<std::string>& reply);

// The body of zeph_viz_3d, reaching the engine through `bridge`.
Body viz_command_body(library::Bridge bridge = library::engine_bridge());

}  // namespace kova::starmap
