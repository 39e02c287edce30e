#pragma once
// A plugin answers the page's "plugin:<name>|<command>" calls.

#include <string>
#include <string_view>

#include "shell/invocation.h"

namespace shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs once when the shell is built, in registration order, before the setup hook.
  virtual void start(App&) {}
  // Returns false when the plugin has no such command.
  virtual bool handle(std::string_view command, Invocation& call) = 0;
};

}  // namespace shell
