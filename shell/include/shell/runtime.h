#pragma once
// Background work: a fixed worker pool for short tasks and a growing pool for blocking ones.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {

using Task = std::function<void()>;

class ThreadPool {
 public:
  // max_threads threads at most; idle ones above `keep` end after idle_ms.
  ThreadPool(std::size_t keep, std::size_t max_threads, int idle_ms);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(Task task);

 private:
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<Task> queue_;
  std::size_t keep_, max_, threads_ = 0, idle_ = 0;
  int idle_ms_;
  bool stopping_ = false;
};

class Runtime {
 public:
  Runtime();
  void spawn(Task task) { workers_.submit(std::move(task)); }
  void spawn_blocking(Task task) { blocking_.submit(std::move(task)); }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

// Runs `fn` on the main loop's thread; returns at once.
void post_to_main(Task fn);

// GTK, WebKit and JavaScriptCore objects (the window, the web view, replies to the page,
// dialogs) belong to the main thread: the one that built the App and runs its loop.
// Builder::build records it; before that every thread counts as main.
void remember_main_thread();
bool on_main_thread();
// Ends the process with the caller's name when called off the main thread.
void assert_main_thread(const char* where);

}  // namespace shell

// Checked in debug and sanitized builds, free in release builds.
#if defined(KOVA_CHECK_THREADS) || !defined(NDEBUG)
#define SHELL_ASSERT_MAIN_THREAD() ::shell::assert_main_thread(__func__)
#else
#define SHELL_ASSERT_MAIN_THREAD() ((void)0)
#endif

namespace shell {
// Called with the exception when one escapes a task; the pool lives on.
void set_task_failure_handler(std::function<void(std::exception_ptr)> handler);
}  // namespace shell
