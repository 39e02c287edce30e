#pragma once
// What a command body needs from the program: its decoded arguments, where it runs and how it
// answers. Bodies are called on the thread their kind names and must not keep the Args.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "command_api/command_args.h"
#include "shell/invocation.h"

namespace kova {

enum class Kind {
  sync,      // answered on the thread that delivers the call
  async,     // a task on the worker pool
  blocking,  // a task on the blocking pool: dialogs, waits, the credential store, engine writes
};

// A body answers with a JSON value or fails with a text.
using Body = std::function<shell::Answer(const Args&, const shell::Invocation&)>;

shell::Answer ok(nlohmann::ordered_json value = nullptr);
shell::Answer fail(std::string message);

}  // namespace kova
