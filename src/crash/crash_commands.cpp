#include "crash/crash_commands.h"

#include "crash/crash_excerpt.h"
#include "crash/diagnostics_report.h"
#include "shell/app.h"

namespace kova {
namespace {

std::string log_folder(const shell::App& app) { return app.app_local_data_dir() + "/logs"; }

}  // namespace

// The shell always resolves its data folder, so neither command fails.
shell::Answer detect_last_crash_command(const Args&, const shell::Invocation& call) {
  shell::App& app = call.app();
  return shell::Answer{true, detect_last_crash(log_folder(app), app.context().package.version), {}};
}

shell::Answer report_diagnostics_command(const Args&, const shell::Invocation& call) {
  return shell::Answer{true, report_diagnostics(log_folder(call.app())), {}};
}

}  // namespace kova
