#pragma once
// The automation channel in the program: the socket kept for the run, the event each line
// becomes ("agent://command" with "<conn> <line>"), and agent_reply back to the driver.

#include <memory>
#include <mutex>

#include "command_api/command_api.h"
#include "commands/agent/agent_socket.h"

namespace shell {
class App;
}

namespace kova {

struct AgentChannelState {
  std::mutex mutex;
  std::unique_ptr<AgentSocket> socket;
};

// Opens the socket when the user enabled the channel; says on standard error where it listens.
void start_agent_channel(shell::App& app);

namespace commands {
shell::Answer agent_reply(const Args& args, const shell::Invocation& call);
}

}  // namespace kova
