/*
 * Routes a call from the shell to its row of the command table. dispatch finds the row and either
 * runs it at once or hands it to the spawner; run_arm decodes the arguments, runs the body and
 * resolves or rejects the call.
 */
#include "lib/dispatch.h"

#include <exception>
#include <string_view>

#include <fmt/format.h>

#include "lib/panic_hook.h"
#include "shell/app.h"

namespace kova {
namespace {

const CommandSpec* find(const std::vector<CommandSpec>& table, std::string_view name) {
  // Fifty-nine short names: a scan costs less than hashing would.
  for (const auto& spec : table) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Decode, run, answer. An exception from a body fails this call only.
void run_arm(const CommandSpec& spec, const shell::Invocation& call) {
  auto decoded = decode_args(spec.name, spec.params, call.args());
  if (auto* error = std::get_if<std::string>(&decoded)) {
    call.reject(std::move(*error));
    return;
  }
  try {
    shell::Answer answer = spec.body(std::get<Args>(decoded), call);
    if (answer.ok)
      call.resolve(std::move(answer.value));
    else
      call.reject(std::move(answer.error));
  } catch (const std::exception& e) {
    log_escaped_exception(std::current_exception());
    call.reject(e.what());
  } catch (...) {
    log_escaped_exception(std::current_exception());
    call.reject(fmt::format("command {} failed", spec.name));
  }
}

}  // namespace

bool dispatch(const std::vector<CommandSpec>& table, const shell::Invocation& call, const Spawner& spawn) {
  const CommandSpec* spec = find(table, call.command());
  // False means the call has not been answered and is left to the caller.
  if (!spec || !spec->body) return false;
  if (spec->kind == Kind::sync) {
    run_arm(*spec, call);
  } else {
    // The task may outlive this function, so it holds its own copy of the call; the row is held by
    // pointer, and the table must therefore outlive the task.
    spawn(spec->kind, [spec, call] { run_arm(*spec, call); });
  }
  return true;
}

bool dispatch_command(shell::Invocation& call) {
  shell::Runtime& runtime = call.app().runtime();
  return dispatch(command_table(), call, [&runtime](Kind kind, shell::Task task) {
    if (kind == Kind::blocking)
      runtime.spawn_blocking(std::move(task));
    else
      runtime.spawn(std::move(task));
  });
}

}  // namespace kova
