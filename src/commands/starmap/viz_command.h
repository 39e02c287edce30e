#pragma once
// The command zeph_viz_3d: the default library drawn as a star map; answers the page's path.
// The command zeph_viz_assets: the page template and drawing library, for the maps the front
// end fills itself.

#include "command_api/command_api.h"
#include "commands/library/library_commands.h"

namespace kova::starmap {

// The request text from the optional `mode`, `ego` and `bg` arguments.
std::string viz_request(const Args& args);

// The page path from the bridge's outcome, or the failure the user sees.
shell::Answer viz_answer(const library::Fallible<std::string>& reply);

// The body of zeph_viz_3d, reaching the engine through `bridge`.
Body viz_command_body(library::Bridge bridge = library::engine_bridge());

// {template, vendor}: the engine's own page template and drawing library, byte for byte.
shell::Answer viz_assets_answer();

}  // namespace kova::starmap
