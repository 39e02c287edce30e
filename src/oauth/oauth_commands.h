#pragma once
// The sign-in commands: oauth_bind keeps a listener in OAuthState, oauth_capture takes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/invocation.h"

namespace kova {

class Args;
struct OAuthState;
class LoopbackListener;

// Binds first, then swaps the new listener in (closing the old one), so a port held by
// the waiting listener counts as busy. Returns the bound port or the failure text.
std::variant<std::uint16_t, std::string> bind_listener_into(OAuthState& state, const std::vector<std::uint16_t>& ports);

// Takes the kept listener out, leaving the state empty.
std::shared_ptr<LoopbackListener> take_listener(OAuthState& state);

namespace commands {

shell::Answer oauth_bind(const Args& args, const shell::Invocation& call);
shell::Answer oauth_capture(const Args& args, const shell::Invocation& call);

}  // namespace commands
}  // namespace kova
