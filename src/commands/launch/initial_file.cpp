/*
 * Gives a stored path to one caller; calls that find none get a bare ok().
 */
#include "commands/launch/initial_file.h"

#include "shell/app.h"

namespace kova::commands {

std::optional<std::string> take_initial_file(InitialFileState& state) {
  std::lock_guard lock(state.mutex);
  std::optional<std::string> taken = std::move(state.path);
  // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
  state.path.reset();
  return taken;
}

shell::Answer get_initial_file(const Args&, const shell::Invocation& call) {
  auto taken = take_initial_file(call.app().state<InitialFileState>());
  return taken ? ok(std::move(*taken)) : ok();
}

}  // namespace kova::commands
