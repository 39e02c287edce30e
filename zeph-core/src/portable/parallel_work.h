// Work spread over a few threads that all see the calling thread's portable environment.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <utility>

#include "portable/portable_path.h"

namespace zeph {

// Runs work(i) once for every i below count, the calling thread among the workers, and returns
// when all are done. Each i must touch only its own results. A fault in any call is rethrown here
// after the others have stopped.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

// At most this many threads from now on (at least one); returns the limit it replaces. Tests
// compare the results with those of one thread.
std::size_t limit_parallel_threads(std::size_t most);

// The limit now in force.
std::size_t parallel_thread_limit();

// Starts work() on a thread of its own that sees the calling thread's portable environment, and
// returns at once; the future holds its result or its fault. With one thread allowed, work() runs
// on the thread that asks the future for the result, when it asks. work() must touch nothing that
// the caller changes meanwhile.
template <class Work>
auto run_beside(Work work) -> std::future<decltype(work())> {
  if (parallel_thread_limit() <= 1) return std::async(std::launch::deferred, std::move(work));
  return std::async(std::launch::async, [env = portable_env(), work = std::move(work)]() mutable {
    set_portable_env(std::move(env));
    return work();
  });
}

}  // namespace zeph
