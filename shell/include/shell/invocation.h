#pragma once
// One call from the page: a command name, its argument object and a one-shot answer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

class App;

struct Answer {
  bool ok = true;
  nlohmann::ordered_json value;  // when ok; keys keep the order they were given in
  std::string error;             // when not ok
};

using AnswerSink = std::function<void(Answer)>;

// A command message from the page, {cmd: text, args: value}, read with the nesting limit of
// texts from outside. `error` is empty when the message is well formed.
struct CommandMessage {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string error;
};
CommandMessage decode_command_message(std::string_view text);

class Invocation {
 public:
  Invocation(std::string command, nlohmann::json args, App* app, AnswerSink sink);

  const std::string& command() const;
  const nlohmann::json& args() const;
  App& app() const;

  // Either may be called from any thread; the first answer wins, later ones are dropped.
  void resolve(nlohmann::ordered_json value) const;
  void reject(std::string message) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace shell
