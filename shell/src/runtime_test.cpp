/*
 * Exercises the pool with real threads: a throwing task must leave the pool working, and a blocked
 * task must not keep the next one from running.
 */
#include "shell/runtime.h"

#include <atomic>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(ThreadPool, RunsEveryTaskAndSurvivesAThrowingOne) {
  std::string failure;
  set_task_failure_handler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      failure = x.what();
    }
  });
  std::atomic<int> done{0};
  std::promise<void> all;
  {
    ThreadPool pool(1, 4, 50);
    pool.submit([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 100; ++i) {
      pool.submit([&] {
        if (++done == 100) all.set_value();
      });
    }
    all.get_future().wait();
  }
  // The pool's destructor has waited for its threads by now, so failure can be read without a
  // lock.
  EXPECT_EQ(done, 100);
  EXPECT_EQ(failure, "boom");
  // The handler refers to the local failure, so it has to go before the test returns.
  set_task_failure_handler(nullptr);
}

TEST(ThreadPool, BlockingTasksDoNotStarveEachOther) {
  // A growing pool must start a new thread while earlier tasks wait.
  ThreadPool pool(0, 8, 50);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> second_ran;
  pool.submit([released] { released.wait(); });
  pool.submit([&] { second_ran.set_value(); });
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  release.set_value();
}

}  // namespace
}  // namespace shell
