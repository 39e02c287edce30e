/*
 * Passes one listening socket from a bind command to a later capture command through OAuthState,
 * whose mutex guards the pointer. Binding opens the new socket before it touches the state, so a
 * failed bind leaves the earlier listener in place. Capture moves the listener out before it
 * waits, so the lock is free during the wait and another capture fails until the next bind.
 */
#include "oauth/oauth_commands.h"

#include <exception>
#include <utility>

#include "command_api/command_api.h"
#include "command_api/managed_state.h"
#include "oauth/callback_capture.h"
#include "oauth/loopback_listener.h"
#include "shell/app.h"

namespace kova {

std::variant<std::uint16_t, std::string> bind_listener_into(OAuthState& state,
                                                            const std::vector<std::uint16_t>& ports) {
  auto bound = LoopbackListener::bind_first_free(ports);
  if (auto* error = std::get_if<std::string>(&bound)) return *error;
  auto listener = std::get<std::shared_ptr<LoopbackListener>>(std::move(bound));
  // Read before the move below, which leaves `listener` null.
  const std::uint16_t port = listener->port();
  std::shared_ptr<LoopbackListener> replaced;
  {
    std::lock_guard lock(state.mutex);
    replaced = std::exchange(state.listener, std::move(listener));
  }
  return port;  // `replaced` closes here, outside the lock
}

std::shared_ptr<LoopbackListener> take_listener(OAuthState& state) {
  std::lock_guard lock(state.mutex);
  return std::exchange(state.listener, nullptr);
}

namespace commands {

shell::Answer oauth_bind(const Args& args, const shell::Invocation& call) {
  auto bound = bind_listener_into(call.app().state<OAuthState>(), args.u16_list("ports"));
  if (auto* error = std::get_if<std::string>(&bound)) return fail(*error);
  return ok(std::get<std::uint16_t>(bound));
}

// Runs on the blocking pool: the wait holds this thread until the capture ends.
shell::Answer oauth_capture(const Args& args, const shell::Invocation& call) {
  auto listener = take_listener(call.app().state<OAuthState>());
  if (!listener) return fail("oauth_capture called before oauth_bind");
  CaptureOutcome outcome;
  // The arguments are read inside the try as well, so an exception from them also becomes a failed
  // answer. The listener has left the state by then, and another capture needs a new oauth_bind.
  try {
    outcome =
        await_oauth_callback(std::move(listener), args.u64("timeoutSecs"), args.optional_text("state").value_or(""));
  } catch (const std::exception& e) {
    return fail(std::string("capture task failed: ") + e.what());
  }
  if (!outcome.query) return fail(std::move(outcome.error));
  return ok(std::move(*outcome.query));
}

}  // namespace commands
}  // namespace kova
