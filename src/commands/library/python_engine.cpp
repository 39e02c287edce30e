/*
 * Runs one engine request as a python3 child process and turns its outcome into output text or an
 * error message.
 */
#include "commands/library/python_engine.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "commands/library/child_process.h"
#include "commands/library/library_location.h"
#include "text/utf8.h"

namespace kova::library {

bool python_engine_selected() { return env_text("KOVA_ZEPH_PYTHON") == "1"; }

Fallible<std::string> run_python_engine(const std::string& library_file, std::string_view op,
                                        const std::optional<std::string>& request) {
  using Result = Fallible<std::string>;
  // The home folder is resolved first, so a missing one is an error even when the engine folder is
  // set explicitly.
  const auto home = home_folder();
  if (!home.ok()) return home;
  const std::string engine_dir =
      env_text("KOVA_ZEPH_ENGINE_DIR").value_or(home.value() + "/repos/kova-md-file-manager");
  const std::string script = engine_dir + "/scripts/zeph_bridge.py";
  struct stat st;
  // Checking beforehand gives a message with the expected path instead of an error from the
  // interpreter.
  if (::stat(script.c_str(), &st) != 0)
    return Result::bad(fmt::format("Zeph persistence bridge not found at {}", script));

  const ChildRun run = run_child({"python3", script, std::string(op), "--lib", library_file}, request);
  // These cases mean the exchange with the child broke down. A script that ran and failed is
  // recognised by its exit code below.
  switch (run.failure) {
    case ChildRun::Failure::spawn: return Result::bad("zeph bridge: spawn python3: " + run.error);
    case ChildRun::Failure::write_input: return Result::bad("zeph bridge: write stdin: " + run.error);
    case ChildRun::Failure::wait: return Result::bad(run.error);
    case ChildRun::Failure::none: break;
  }
  // Bytes that are not valid UTF-8 are replaced, not refused. Error output is dropped when the
  // exit code is zero.
  if (run.exit_code == 0) return Result::good(text::lossy_utf8(run.out));
  const std::string message = text::lossy_utf8(run.err);
  return Result::bad(fmt::format("zeph bridge {} failed: {}", op, text::trim_white_space(message)));
}

}  // namespace kova::library
