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

}  // namespace
}  // namespace shell
