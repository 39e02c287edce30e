#pragma once
#include <string>

namespace shell {
// Scripts the shell injects before any page script runs.
// The event bridge of the app origin's top frame: listen / unlisten / deliver.
std::string event_bridge_script();
// Every other frame or origin loses the command channel.
std::string channel_guard_script(const std::string& app_origin);
}  // namespace shell
