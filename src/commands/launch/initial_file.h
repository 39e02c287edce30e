#pragma once
// get_initial_file: the launch document, handed out once.

#include <optional>
#include <string>

#include "command_api/command_api.h"
#include "command_api/managed_state.h"

namespace kova::commands {

std::optional<std::string> take_initial_file(InitialFileState& state);

shell::Answer get_initial_file(const Args&, const shell::Invocation&);

}  // namespace kova::commands
