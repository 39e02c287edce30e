/*
 * Runs tasks on pools of detached threads and hands work to the GTK main loop. Both routes go
 * through run_guarded, so an exception from a task ends up at the failure handler, or on stderr
 * when none is set. A pool takes its tasks in order under one mutex, which is let go while a task
 * runs. remember_main_thread has to run before the main-thread checks can tell threads apart.
 */
#include "shell/runtime.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <glib.h>

namespace shell {
namespace {

std::mutex failure_mutex;
std::function<void(std::exception_ptr)> failure_handler;

void report_task_failure(std::exception_ptr error) {
  // The handler is copied and then called unlocked, so it may itself set another handler without
  // deadlock.
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard lock(failure_mutex);
    handler = failure_handler;
  }
  if (handler) {
    handler(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "task failed\n");
  }
}

void run_guarded(Task& task) {
  try {
    task();
  } catch (...) {
    report_task_failure(std::current_exception());
  }
}

}  // namespace

void set_task_failure_handler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(failure_mutex);
  failure_handler = std::move(handler);
}

ThreadPool::ThreadPool(std::size_t keep, std::size_t max_threads, int idle_ms)
    : keep_(keep), max_(max_threads), idle_ms_(idle_ms) {}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  // Tasks still queued run first: a worker looks at stopping_ only once the queue is empty.
  drained_.wait(lock, [this] { return threads_ == 0; });
}

void ThreadPool::submit(Task task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_ > 0) {
    wake_.notify_one();
    return;
  }
  if (threads_ < max_) {
    ++threads_;
    std::thread(&ThreadPool::worker_loop, this).detach();
  }
}

void ThreadPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke =
          wake_.wait_for(lock, std::chrono::milliseconds(idle_ms_), [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      // Idling ends a thread only above keep_: with keep 1 and three idle threads, two leave and
      // the last waits on.
      if (!woke && threads_ > keep_) break;
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_guarded(task);
    lock.lock();
  }
  // Still under the mutex, so the destructor cannot go on to free the members while this thread
  // uses them.
  --threads_;
  drained_.notify_all();
}

// The first pool keeps as many threads as it may start, so idling ends none of them; the second
// keeps none. hardware_concurrency may return 0, hence the floor of two.
Runtime::Runtime()
    : workers_(std::max(2u, std::thread::hardware_concurrency()), std::max(2u, std::thread::hardware_concurrency()),
               60'000),
      blocking_(0, 512, 10'000) {}

namespace {
std::atomic<bool> main_known{false};
std::thread::id main_id;
}  // namespace

void remember_main_thread() {
  // The id is written before the release store, so a thread that sees main_known set also sees the
  // id.
  main_id = std::this_thread::get_id();
  main_known.store(true, std::memory_order_release);
}

bool on_main_thread() { return !main_known.load(std::memory_order_acquire) || std::this_thread::get_id() == main_id; }

void assert_main_thread(const char* where) {
  if (on_main_thread()) return;
  std::fprintf(stderr, "%s runs off the main thread: GTK and WebKit objects are main-thread only\n", where);
  std::abort();
}

void post_to_main(Task fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded(*static_cast<Task*>(data));
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(fn)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace shell
