/*
 * Runs parallel_for and run_beside with and without real concurrency and checks results, thread
 * ids and faults. The work reports through atomics, a locked set or its own slot of a vector, so
 * the checks can read it once the call has returned. The portable environment and the thread limit
 * outlive a single test, so a test that changes one puts it back before it ends.
 */
#include "portable/parallel_work.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "portable/portable_path.h"

namespace zeph {
namespace {

TEST(ZephParallelWork, EveryIndexRunsOnceWhateverTheCount) {
  // At 16 items per thread, counts up to 16 stay on the calling thread. 100 / 16 allows six
  // threads, and 5000 is held to the limit of six, or fewer where the hardware has fewer.
  for (const std::size_t count : {0u, 1u, 15u, 16u, 100u, 5000u}) {
    std::vector<std::atomic<int>> runs(count);
    parallel_for(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << "count " << count << ", index " << i;
  }
}

TEST(ZephParallelWork, HelpersSeeTheCallersPortableEnvironment) {
  set_portable_env(RootMap{{"r", "/data/notes"}});
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::vector<std::string> resolved(400);
  parallel_for(resolved.size(), [&](std::size_t i) {
    resolved[i] = resolve_stored_path("zeph://r/" + std::to_string(i) + ".md");
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // long enough for the helpers to join in
    const std::lock_guard guard(lock);
    threads.insert(std::this_thread::get_id());
  });
  for (std::size_t i = 0; i < resolved.size(); ++i) EXPECT_EQ(resolved[i], "/data/notes/" + std::to_string(i) + ".md");
  // With a single hardware thread parallel_for runs the whole loop on the caller, so a second
  // thread id can't be expected there.
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(threads.size(), 1u);
  }
  set_portable_env({});
}

TEST(ZephParallelWork, AFaultReachesTheCallerAfterTheOthersStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(parallel_for(1000,
                            [&](std::size_t i) {
                              // A fault stops the handing out of indices but does not interrupt
                              // calls under way. Those still lower the counter, while index 200
                              // throws between the two steps and leaves it at 1.
                              ++running;
                              if (i == 200) throw std::runtime_error("disk gone");
                              --running;
                            }),
               std::runtime_error);
  EXPECT_EQ(running, 1);  // only the failed call never finished
}

TEST(ZephParallelWork, OneThreadWhenLimited) {
  const std::size_t before = limit_parallel_threads(1);
  std::set<std::thread::id> threads;
  parallel_for(500, [&](std::size_t) { threads.insert(std::this_thread::get_id()); });  // no lock: one thread
  // Restored before the check, so a failed expectation can't leave later tests on one thread.
  limit_parallel_threads(before);
  EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
}

TEST(ZephParallelWork, WorkBesideSeesTheCallersEnvironmentAndRunsOnTheCallerWhenLimited) {
  set_portable_env(RootMap{{"r", "/data/notes"}});
  const auto work = [] { return std::pair(resolve_stored_path("zeph://r/a.md"), std::this_thread::get_id()); };
  const auto beside = run_beside(work).get();
  const std::size_t before = limit_parallel_threads(1);
  // The limited call is deferred and runs inside get(), so the environment must still be set at
  // this point.
  const auto limited = run_beside(work).get();
  limit_parallel_threads(before);
  set_portable_env({});
  EXPECT_EQ(beside.first, "/data/notes/a.md");
  EXPECT_NE(beside.second, std::this_thread::get_id());
  EXPECT_EQ(limited, std::pair(std::string("/data/notes/a.md"), std::this_thread::get_id()));
}

TEST(ZephParallelWork, AFaultBesideReachesTheCaller) {
  // The exception is kept in the future and surfaces at get(), not at the start of the work.
  auto failing = run_beside([]() -> int { throw std::runtime_error("disk gone"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

}  // namespace
}  // namespace zeph
