/*
 * Carries one command call from the page to its answer. Copies of a call share one state, and the
 * first of them to resolve or reject sets an atomic flag and passes the answer to the sink; later
 * answers are dropped. When the last copy goes with no answer given, the state's destructor
 * rejects the call. Decoding a message is separate and reports faults as text in its result.
 */
#include "shell/invocation.h"

#include <atomic>
#include <stdexcept>

#include "json/limited_json.h"

namespace shell {

struct Invocation::State {
  std::string command;
  nlohmann::json args;
  App* app;
  AnswerSink sink;
  std::atomic<bool> answered{false};

  ~State() {
    // A call whose every copy is gone unanswered would leave the page's promise pending.
    if (!answered.exchange(true) && sink)
      sink(Answer{false, nullptr, "command " + command + " ended without an answer"});
  }
};

Invocation::Invocation(std::string command, nlohmann::json args, App* app, AnswerSink sink)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->args = std::move(args);
  state_->app = app;
  state_->sink = std::move(sink);
}

const std::string& Invocation::command() const { return state_->command; }
const nlohmann::json& Invocation::args() const { return state_->args; }

App& Invocation::app() const {
  if (!state_->app) throw std::logic_error("invocation has no application");
  return *state_->app;
}

void Invocation::resolve(nlohmann::ordered_json value) const {
  // exchange sets the flag and returns its old value in one step, so of two threads answering at
  // once only one sees false and goes on.
  if (state_->answered.exchange(true)) return;
  state_->sink(Answer{true, std::move(value), {}});
}

void Invocation::reject(std::string message) const {
  if (state_->answered.exchange(true)) return;
  state_->sink(Answer{false, nullptr, std::move(message)});
}

CommandMessage decode_command_message(std::string_view text) {
  CommandMessage message;
  std::string fault;
  // The depth limit bounds nesting that a hostile or broken message could otherwise drive without
  // end.
  auto parsed = kova::parse_json_limited(text, kova::kJsonMaxDepth, &fault);
  if (!parsed) {
    message.error = "a command message is not readable JSON: " + fault;
    return message;
  }
  const auto cmd = parsed->find("cmd");
  // find on a JSON value that is not an object returns end(), so calling it before the type check
  // does no harm.
  if (!parsed->is_object() || cmd == parsed->end() || !cmd->is_string()) {
    message.error = "a command message is an object {cmd, args}";
    return message;
  }
  message.command = cmd->get<std::string>();
  const auto args = parsed->find("args");
  // Absent or null arguments leave the message's default in place.
  if (args != parsed->end() && !args->is_null()) message.args = std::move(*args);
  return message;
}

bool Invocation::answered() const { return state_->answered.load(); }

}  // namespace shell
