/*
 * Ties the log to the shell's start: starting the plugin opens the log file, and a failure to open
 * it passes on as an exception.
 */
#include "log/log_plugin.h"

#include "log/log.h"
#include "shell/app.h"

namespace kova::log {
namespace {
class LogPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "log"; }
  void start(shell::App& app) override { log::start(app.app_local_data_dir() + "/logs"); }
  bool handle(std::string_view, shell::Invocation&) override { return false; }
};
}  // namespace

std::unique_ptr<shell::Plugin> plugin() { return std::make_unique<LogPlugin>(); }
}  // namespace kova::log
