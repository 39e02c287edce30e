/*
 * Checks that a call delivers exactly one answer, whether it is answered repeatedly, from several
 * threads or not at all, and that message decoding separates good messages from faulty ones. The
 * sinks write into locals declared before the call, because dropping the call may still invoke its
 * sink.
 */
#include "shell/invocation.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Invocation, OnlyTheFirstAnswerIsDelivered) {
  std::vector<Answer> answers;
  Invocation call("x", nlohmann::json::object(), nullptr, [&](Answer a) { answers.push_back(std::move(a)); });
  call.resolve(1);
  call.reject("late");
  call.resolve(2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, 1);
}

TEST(Invocation, CopiesShareOneAnswerAcrossThreads) {
  std::atomic<int> delivered{0};
  Invocation call("x", nullptr, nullptr, [&](Answer) { ++delivered; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread holds its own copy by value, so eight rejections race for the one shared flag.
    threads.emplace_back([copy = call] { copy.reject("e"); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(delivered, 1);
}

TEST(Invocation, ADroppedCallIsRejectedRatherThanLeftHanging) {
  std::vector<Answer> answers;
  {
    Invocation call("read_file", nullptr, nullptr, [&](Answer a) { answers.push_back(std::move(a)); });
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].error, "command read_file ended without an answer");
}

TEST(DecodeCommandMessage, ReadsWellFormedMessagesAndSaysWhatIsWrongWithOthers) {
  // Far beyond the 128 levels allowed, yet with balanced brackets, so the depth and not the syntax
  // is what fails.
  const std::string deep =
      R"({"cmd":"read_file","args":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  const struct {
    const char* name;
    std::string text;
    std::string command;
    nlohmann::json args;
    std::string error_start;
  } cases[] = {
      {"command and args", R"({"cmd":"read_file","args":{"path":"/a"}})", "read_file", {{"path", "/a"}}, ""},
      {"no args", R"({"cmd":"ping"})", "ping", nlohmann::json::object(), ""},
      {"null args", R"({"cmd":"ping","args":null})", "ping", nlohmann::json::object(), ""},
      {"nested 100000 deep", deep, "", nlohmann::json::object(),
       "a command message is not readable JSON: JSON text nested deeper than 128 levels"},
      {"not JSON", "{cmd}", "", nlohmann::json::object(), "a command message is not readable JSON: "},
      {"no command", R"({"args":{}})", "", nlohmann::json::object(), "a command message is an object {cmd, args}"},
      {"command not text", R"({"cmd":1})", "", nlohmann::json::object(), "a command message is an object {cmd, args}"},
      {"not an object", R"(["read_file"])", "", nlohmann::json::object(), "a command message is an object {cmd, args}"},
  };
  for (const auto& c : cases) {
    const CommandMessage message = decode_command_message(c.text);
    EXPECT_EQ(message.command, c.command) << c.name;
    EXPECT_EQ(message.args, c.args) << c.name;
    // rfind starting at 0 can match only at the beginning, which makes this a prefix test; the
    // parser's own wording after the prefix is left free.
    EXPECT_EQ(message.error.rfind(c.error_start, 0), 0u) << c.name << ": " << message.error;
    // An empty prefix matches every text, so this line is what catches an unexpected error in the
    // good cases.
    EXPECT_EQ(message.error.empty(), c.error_start.empty()) << c.name;
  }
}

}  // namespace
}  // namespace shell
