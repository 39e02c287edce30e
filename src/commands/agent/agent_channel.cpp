/*
 * Ties the automation socket to the app: start_agent_channel works out the path, opens the socket
 * and stores it in AgentChannelState, where agent_reply looks it up under the same mutex. Lines
 * from drivers go the other way, as events emitted from the socket's reader threads. A failed
 * start is logged and the program runs on without the channel.
 */
#include "commands/agent/agent_channel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "shell/app.h"

namespace kova {

void start_agent_channel(shell::App& app) {
  auto where = agent_socket_path(std::getenv("KOVA_AGENT_SOCKET"), std::getenv("XDG_RUNTIME_DIR"));
  if (std::holds_alternative<std::monostate>(where)) return;
  if (auto* problem = std::get_if<std::string>(&where)) {
    std::fprintf(stderr, "[agent] automation channel not started: %s\n", problem->c_str());
    return;
  }
  const std::string path = std::get<std::pair<std::string, std::string>>(where).second;
  shell::App* target = &app;
  // Runs on a reader thread, possibly before the socket is stored below; line "x" from connection
  // 3 is emitted as "3 x".
  auto opened = AgentSocket::open(path, [target](std::uint64_t conn, std::string line) {
    target->emit("agent://command", nlohmann::ordered_json(fmt::format("{} {}", conn, line)));
  });
  if (auto* problem = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "[agent] automation channel not started: %s\n", problem->c_str());
    return;
  }
  auto& state = app.state<AgentChannelState>();
  std::lock_guard lock(state.mutex);
  state.socket = std::move(std::get<std::unique_ptr<AgentSocket>>(opened));
  std::fprintf(stderr, "[agent] automation channel listening on %s\n", path.c_str());
}

namespace commands {

shell::Answer agent_reply(const Args& args, const shell::Invocation& call) {
  auto& state = call.app().state<AgentChannelState>();
  std::lock_guard lock(state.mutex);
  // Without a socket, or with the connection gone, the reply is dropped and the command still
  // answers ok.
  if (state.socket) state.socket->reply(args.u64("conn"), args.text("msg"));
  return ok();
}

}  // namespace commands
}  // namespace kova
