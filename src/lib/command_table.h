#pragma once
// The program's commands: name, where the body runs, arguments in decoding order, body.

#include <string_view>
#include <vector>

#include "command_api/command_api.h"

namespace kova {

struct CommandSpec {
  std::string_view name;
  Kind kind;
  std::vector<Param> params;
  Body body;  // empty until the command is built: it then answers as unknown
};

// All 59 commands.
const std::vector<CommandSpec>& command_table();

}  // namespace kova
