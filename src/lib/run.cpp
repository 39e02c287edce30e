/*
 * Assembles the application and runs it to its end. The crash handlers go in first, then a builder
 * collects state, plugins and callbacks, the configuration is built on a separate thread, and the
 * finished app runs its loop. Start-up failures while building the configuration or the app give
 * status 101; otherwise the status is the loop's own. After the loop, the saved unsaved texts are
 * removed unless the page had stopped for good.
 */
#include "lib/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include <glib.h>

#include "command_api/managed_state.h"
#include "commands/agent/agent_channel.h"
#include "commands/recovery/unsaved_texts.h"
#include "lib/app_context.h"
#include "lib/dispatch.h"
#include "lib/embedded_frontend.h"
#include "lib/panic_hook.h"
#include "lib/process_args.h"
#include "lib/second_instance.h"
#include "lib/setup.h"
#include "log/log.h"
#include "log/log_plugin.h"
#include "shell/app.h"
#include "shell/plugins.h"
#include "shell/single_instance.h"
#include "update/install_channel.h"

namespace kova {
namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// Builds the configuration on a thread of its own with a large stack, as its parsing
// may recurse; a failure there ends the process with status 101 before any window exists.
shell::AppContext build_context_on_config_thread() {
  // Shared with the thread by address. It lives in this stack frame, which stays valid because the
  // join below waits for the thread.
  struct Job {
    std::optional<shell::AppContext> context;
    std::string error;
  } job;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  // pthread_create takes a plain function pointer, so the lambda captures nothing and gets the job
  // through its argument.
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* job = static_cast<Job*>(p);
        // An exception leaving a thread's function would terminate the process, so its text is
        // carried back in the job instead.
        try {
          job->context = build_app_context(embedded_frontend());
        } catch (const std::exception& e) {
          job->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // No thread was started in this case, so there is nothing to join.
  if (rc != 0) throw std::runtime_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);

  // The missing context marks the failure, not the error text, which could be empty.
  if (!job.context) {
    std::fprintf(stderr, "creating the application configuration panicked: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

// SNAP holding text, even empty, means the snap sandbox runs one copy per launch;
// a value that is not UTF-8 counts as unset.
static bool snap_holds_text() {
  const char* snap = std::getenv("SNAP");
  // The length -1 reads up to the terminating zero, so an empty value is valid text and gives
  // true.
  return snap && g_utf8_validate(snap, -1, nullptr);
}

int run() {
  // Comes before everything else so that a crash in any later step of start-up is recorded.
  install_panic_hook();

  shell::Builder builder;
  builder.manage<WatcherState>().manage<ZephWatcherState>();
  for (auto& core_plugin : shell::plugins::core()) builder.plugin(std::move(core_plugin));
  // Snap launches skip this plugin, so each runs its own copy; elsewhere a later launch is handed
  // to on_second_instance.
  if (!snap_holds_text()) builder.plugin(shell::single_instance(process_args(), on_second_instance));
  // The updater and process plugins are added together, and just for install channels that should
  // check for updates.
  if (detect_install_channel().should_check) {
    builder.plugin(shell::plugins::updater());
    builder.plugin(shell::plugins::process());
  }
  builder.plugin(shell::plugins::deep_link());
  builder.plugin(log::plugin());
  builder.plugin(shell::plugins::http());
  builder.plugin(shell::plugins::store());
  builder.plugin(shell::plugins::shell_open());
  builder.plugin(shell::plugins::fs());
  builder.plugin(shell::plugins::dialog());
  builder.plugin(shell::plugins::clipboard());
  builder.plugin(shell::plugins::opener());
  builder.plugin(shell::plugins::notification());
  builder.manage<InitialFileState>().manage<OAuthState>().manage<AgentChannelState>();
  builder.on_command(dispatch_command);
  builder.on_setup(setup_app);
  // A stopped page keeps the unsaved texts for the next start; a clean exit needs none.
  bool page_stopped = false;
  builder.on_page_crash([&page_stopped](std::string_view reason, bool reloading) {
    // A reload leaves the flag alone; only a page that stays stopped keeps the texts. The flag
    // lives in run's frame, which outlasts the app's loop.
    if (!reloading) page_stopped = true;
    log::write(
        log::Level::warn, "webview",
        std::string("the page's web process ended: ") + std::string(reason) +
            (reloading ? "; reloading the page" : "; it ended twice within a minute, so the window shows a stop page"));
  });

  shell::AppContext context = build_context_on_config_thread();
  std::unique_ptr<shell::App> app;
  try {
    app = builder.build(std::move(context));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return 101;
  }
  const int status = app->run();
  // With an empty data folder there is no recovery folder to name, so nothing is cleared.
  if (!page_stopped && !app->app_local_data_dir().empty()) {
    commands::clear_unsaved_texts(commands::recovery_folder(app->app_local_data_dir()));
  }
  return status;
}

}  // namespace kova
