#include "shell/app.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  bool handle(std::string_view command, Invocation& call) override {
    MainWindow& window = call.app().main_window();
    if (command == "show") {
      window.show();
    } else if (command == "set_focus") {
      window.focus();
    } else if (command == "is_visible") {
      call.resolve(window.is_visible());
      return true;
    } else {
      return false;
    }
    call.resolve(nullptr);
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> window() { return std::make_unique<WindowPlugin>(); }

}  // namespace shell::plugins
