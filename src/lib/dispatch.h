#pragma once
#include <functional>

#include "lib/command_table.h"
#include "shell/invocation.h"
#include "shell/runtime.h"

namespace kova {

// Starts a task on the pool that matches its kind.
using Spawner = std::function<void(Kind, shell::Task)>;

// Matches the name byte for byte. Returns false, without answering, for a name that is
// not in the table or whose body is not built; the shell then answers "not found".
bool dispatch(const std::vector<CommandSpec>& table, const shell::Invocation& call, const Spawner& spawn);

// The shell's command handler: the program's own table on the program's runtime.
bool dispatch_command(shell::Invocation& call);

}  // namespace kova
