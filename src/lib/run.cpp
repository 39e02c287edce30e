#include "lib/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "lib/app_context.h"
#include "lib/dispatch.h"
#include "lib/embedded_frontend.h"
#include "lib/managed_state.h"
#include "log/log.h"
#include "shell/app.h"
#include "shell/plugins.h"

namespace kova {
namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// Builds the configuration on a thread of its own with a large stack, as its parsing
// may recurse; a failure there ends the process with status 101 before any window exists.
shell::AppContext build_context_on_config_thread() {
  struct Job {
    std::optional<shell::AppContext> context;
    std::string error;
  } job;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* job = static_cast<Job*>(p);
        try {
          job->context = build_app_context(embedded_frontend());
        } catch (const std::exception& e) {
          job->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);

  if (!job.context) {
    std::fprintf(stderr, "creating the application configuration panicked: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

int run() {
  shell::set_task_failure_handler([](const std::string& what) {
    log::write(log::Level::error, "panic", fmt::format("task failed: {}", what));
  });

  shell::Builder builder;
  builder.manage<WatcherState>().manage<ZephWatcherState>();
  builder.plugin(shell::plugins::window());
  builder.manage<InitialFileState>().manage<OAuthState>();
  builder.on_command(dispatch_command);

  shell::AppContext context = build_context_on_config_thread();
  std::unique_ptr<shell::App> app;
  try {
    app = builder.build(std::move(context));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return 101;
  }
  return app->run();
}

}  // namespace kova
