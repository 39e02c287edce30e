#pragma once
// The program's commands: name, where the body runs, arguments in decoding order, body.

#include <functional>
#include <string_view>
#include <vector>

#include "lib/command_args.h"
#include "shell/invocation.h"

namespace kova {

enum class Kind {
  sync,      // answered on the thread that delivers the call
  async,     // a task on the worker pool
  blocking,  // a task on the blocking pool: dialogs, waits, the credential store, engine writes
};

// A body answers with a JSON value or fails with a text.
using Body = std::function<shell::Answer(const Args&, const shell::Invocation&)>;

struct CommandSpec {
  std::string_view name;
  Kind kind;
  std::vector<Param> params;
  Body body;  // empty until the command is built: it then answers as unknown
};

shell::Answer ok(nlohmann::ordered_json value = nullptr);
shell::Answer fail(std::string message);

// All 59 commands.
const std::vector<CommandSpec>& command_table();

}  // namespace kova
