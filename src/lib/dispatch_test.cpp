/*
 * Checks dispatch against small tables whose bodies succeed, fail, throw or are absent, then
 * checks the program's real table. A Recorder turns a name and JSON arguments into an Invocation
 * and gathers the answers, while the spawner passed to dispatch decides where a task runs: at
 * once, nowhere, or on a thread of its own. The tests can so look at name matching, answers,
 * choice of pool and concurrency one at a time, without the real runtime.
 */
#include "lib/dispatch.h"

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace kova {
namespace {

using nlohmann::json;

// The reply callback holds this Recorder's address, so the Recorder must outlive the invocations
// it makes.
struct Recorder {
  std::vector<shell::Answer> answers;
  shell::Invocation call(const std::string& name, json args) {
    return shell::Invocation(name, std::move(args), nullptr,
                             [this](shell::Answer a) { answers.push_back(std::move(a)); });
  }
};

// Runs the task on the calling thread, so its answer is already recorded when dispatch returns.
const Spawner inline_spawner = [](Kind, shell::Task task) { task(); };

// One command for each outcome: an answer, an error, an exception, and "later", whose empty body
// counts as not built.
std::vector<CommandSpec> test_table() {
  return {
      {"echo",
       Kind::sync,
       {{"msg", ArgType::text}},
       [](const Args& a, const shell::Invocation&) { return ok(a.text("msg")); }},
      {"fails", Kind::async, {}, [](const Args&, const shell::Invocation&) { return fail("bad base64: x"); }},
      {"throws",
       Kind::blocking,
       {},
       [](const Args&, const shell::Invocation&) -> shell::Answer { throw std::runtime_error("boom"); }},
      {"later", Kind::async, {}, {}},
  };
}

TEST(Dispatch, MatchesNamesByteForByte) {
  auto table = test_table();
  Recorder r;
  // Near misses in case, spaces and length, then a listed name without a body, then the empty
  // name.
  for (const char* name : {"Echo", "echo ", " echo", "ech", "later", ""}) {
    EXPECT_FALSE(dispatch(table, r.call(name, json::object()), inline_spawner)) << name;
  }
  EXPECT_TRUE(r.answers.size() == 6);  // unanswered calls are dropped: each rejects as ended without an answer
}

TEST(Dispatch, AnswersWithValuesErrorsAndDecodeFailures) {
  auto table = test_table();
  Recorder r;
  EXPECT_TRUE(dispatch(table, r.call("echo", {{"msg", "hi"}}), inline_spawner));
  EXPECT_TRUE(dispatch(table, r.call("echo", json::object()), inline_spawner));
  EXPECT_TRUE(dispatch(table, r.call("fails", json::object()), inline_spawner));
  EXPECT_TRUE(dispatch(table, r.call("throws", json::object()), inline_spawner));
  // Inline tasks answer in call order, so index 1 is the echo call without its msg key.
  ASSERT_EQ(r.answers.size(), 4u);
  EXPECT_TRUE(r.answers[0].ok);
  EXPECT_EQ(r.answers[0].value, "hi");
  EXPECT_EQ(r.answers[1].error, "invalid args `msg` for command `echo`: command echo missing required key msg");
  EXPECT_EQ(r.answers[2].error, "bad base64: x");
  EXPECT_EQ(r.answers[3].error, "boom");  // the call fails; the process goes on
}

TEST(Dispatch, SyncRunsInlineAndOthersGoToTheirPool) {
  auto table = test_table();
  std::vector<Kind> spawned;
  // Notes the kind and drops the task, so the bodies of "fails" and "throws" do not run here; echo
  // is sync and leaves no entry.
  Spawner recording = [&](Kind kind, shell::Task) { spawned.push_back(kind); };
  Recorder r;
  dispatch(table, r.call("echo", {{"msg", "x"}}), recording);
  dispatch(table, r.call("fails", json::object()), recording);
  dispatch(table, r.call("throws", json::object()), recording);
  EXPECT_EQ(spawned, (std::vector<Kind>{Kind::async, Kind::blocking}));
}

TEST(Dispatch, ConcurrentCallsAreAnsweredEachOnItsOwn) {
  std::vector<CommandSpec> table{
      {"slow_echo", Kind::async, {{"msg", ArgType::text}}, [](const Args& a, const shell::Invocation&) {
         // The pause keeps the first call unfinished while the second starts.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         return ok(a.text("msg"));
       }}};
  std::vector<std::thread> threads;
  Spawner threaded = [&](Kind, shell::Task task) { threads.emplace_back(std::move(task)); };
  std::mutex m;
  std::set<std::string> got;
  for (const char* msg : {"a", "b"}) {
    dispatch(table,
             shell::Invocation("slow_echo", {{"msg", msg}}, nullptr,
                               [&](shell::Answer a) {
                                 // The replies arrive on two threads, and the set has no locking
                                 // of its own.
                                 std::lock_guard lock(m);
                                 got.insert(a.value.get<std::string>());
                               }),
             threaded);
  }
  // Joining comes before reading the set, and keeps the table, mutex and set alive while the
  // threads use them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(got, (std::set<std::string>{"a", "b"}));
}

TEST(CommandTable, NamesAreUniqueAndEveryCommandHasABody) {
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) {
    // insert reports false in second when the name is already in the set.
    EXPECT_TRUE(names.insert(spec.name).second) << "listed twice: " << spec.name;
    EXPECT_TRUE(static_cast<bool>(spec.body)) << spec.name;
  }
}

}  // namespace
}  // namespace kova
