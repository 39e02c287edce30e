/*
 * Does the start-up work that needs a built app: logs the start, connects progress reports to page
 * events, starts the agent channel and stores the launch document. Two slow jobs, the window
 * failsafe and the URL scheme registration, run on detached threads so that the window need not
 * wait for them.
 */
#include "lib/setup.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "command_api/managed_state.h"
#include "commands/agent/agent_channel.h"
#include "commands/default_apps/registration.h"
#include "lib/process_args.h"
#include "lib/second_instance.h"
#include "log/log.h"
#include "shell/app.h"
#include "zeph/engine.h"

namespace kova {
namespace {

void reveal_window_failsafe(shell::App& app) {
  shell::MainWindow& window = app.main_window();
  window_failsafe([&window] { return window.is_visible(); }, [&window] { window.show(); }, std::chrono::seconds(5));
}

}  // namespace

void window_failsafe(const std::function<bool()>& is_visible, const std::function<void()>& show,
                     std::chrono::milliseconds delay) {
  // Blocks its caller for the whole delay and then looks once, so it belongs on a thread of its
  // own.
  std::this_thread::sleep_for(delay);
  if (is_visible()) return;
  log::write(log::Level::warn, "quillon_lib", "frontend never revealed the window \u2014 failsafe show");
  show();
}

void setup_app(shell::App& app) {
  log::write(log::Level::info, "quillon_lib",
             fmt::format("kova-md started (v{}, {})", app.context().package.version, "linux"));

  // std::ref is needed because std::thread would otherwise copy its argument; the thread works on
  // the app itself.
  std::thread(reveal_window_failsafe, std::ref(app)).detach();

  zeph::install_progress_sink([&app](std::string_view op, std::uint64_t done, std::uint64_t total) {
    app.emit("zeph:progress", {{"op", op}, {"done", done}, {"total", total}});
  });

  // Writing the desktop entry and refreshing the desktop database takes a while on a
  // first start; the window need not wait for it.
  std::thread([] {
    if (auto failure = default_apps::register_url_scheme_for_user()) {
      std::fprintf(stderr, "[cloud] kova:// runtime register failed (non-fatal): %s\n", failure->c_str());
    }
  }).detach();

  start_agent_channel(app);

  const auto& args = process_args();
  // Index 0 is the program path, so two entries are the least that can name a document. Only the
  // first argument is considered, and it is stored as given.
  if (args.size() >= 2 && is_markdown_launch_arg(args[1])) {
    auto& initial = app.state<InitialFileState>();
    std::lock_guard lock(initial.mutex);
    initial.path = args[1];
  }
}

}  // namespace kova
