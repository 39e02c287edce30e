#include "portable/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "portable/portable_path.h"

namespace zeph {

namespace {

// Beyond a few threads the disk and the allocator stop the engine's work from getting faster.
constexpr std::size_t kMostThreads = 6;
// Fewer items than this per thread are not worth starting one.
constexpr std::size_t kLeastPerThread = 16;

std::atomic<std::size_t>& thread_limit() {
  static std::atomic<std::size_t> limit{kMostThreads};
  return limit;
}

}  // namespace

std::size_t limit_parallel_threads(std::size_t most) { return thread_limit().exchange(std::max<std::size_t>(1, most)); }

std::size_t parallel_thread_limit() { return thread_limit().load(); }

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work) {
  const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({thread_limit().load(), hardware, count / kLeastPerThread});
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex fault_lock;
  std::exception_ptr fault;
  const auto drain = [&] {
    try {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    } catch (...) {
      next = count;
      const std::lock_guard guard(fault_lock);
      if (!fault) fault = std::current_exception();
    }
  };
  const RootMap& env = portable_env();
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
      helpers.emplace_back([&] {
        set_portable_env(env);
        drain();
      });
    }
    drain();
  }  // every helper has been joined here
  if (fault) std::rethrow_exception(fault);
}

}  // namespace zeph
