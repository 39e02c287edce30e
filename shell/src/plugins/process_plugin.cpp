// "process": restart. The window is torn down first (pending store saves are written on its
// way out), then the program image is started again in place with the same arguments, so the
// new run keeps the process and its single-instance slot. An AppImage restarts from the
// image file, which an installed update has replaced.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app_native.h"
#include "plugins/support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

[[noreturn]] void exec_again() {
  std::vector<std::string> args = process_arguments();
  const char* appimage = std::getenv("APPIMAGE");
  std::string program = appimage && *appimage ? appimage : "/proc/self/exe";
  if (args.empty()) args.push_back(program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  std::perror("restart failed");
  std::_Exit(1);
}

class ProcessPlugin final : public TablePlugin {
 public:
  ProcessPlugin() : TablePlugin("process") {
    // {} -> never answers: the program starts again
    on("restart", [](Invocation& call, const Args&) {
      App* app = &call.app();
      call.resolve(nullptr);
      g_idle_add(
          +[](gpointer p) -> gboolean {
            auto* app = static_cast<App*>(p);
            if (GtkWidget* window = app->native().window) gtk_widget_destroy(window);
            exec_again();
          },
          app);
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> process() { return std::make_unique<ProcessPlugin>(); }

}  // namespace shell::plugins
