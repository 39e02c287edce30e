/*
 * Formats records and sends each to standard error and, once start has run, to a rotating file.
 * One mutex guards the file and keeps lines from different threads whole and in the same order in
 * both places. The file's descriptor is also kept in an atomic, so that a signal handler can read
 * it without the mutex.
 */
#include "log/log.h"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

#include "log/rotating_file.h"

namespace kova::log {
namespace {

constexpr std::uint64_t kMaxFileBytes = 5'000'000;
constexpr std::size_t kRotatedFilesKept = 3;

std::mutex mutex;
std::unique_ptr<RotatingFile> file;
std::atomic<int> file_fd{-1};

const char* level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
  }
  return "INFO";
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    // Gives up on an error; a failed write to standard error has nowhere to be reported.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string format_record(Level level, std::string_view target, std::string_view message, long long unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  // UTC, so second 0 gives "[1970-01-01][00:00:00]".
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
  std::string record = stamp;
  record += "[";
  record += target;
  record += "][";
  record += level_name(level);
  record += "] ";
  record += message;
  return record;
}

void start(const std::string& folder) {
  // Opened before the lock is taken, so a failure throws and leaves the current file in place.
  auto opened =
      std::make_unique<RotatingFile>(folder, "kova-md.log", kMaxFileBytes, kRotatedFilesKept, std::time(nullptr));
  std::lock_guard lock(mutex);
  file = std::move(opened);
  file_fd = file->fd();
}

void write(Level level, std::string_view target, std::string_view message) {
  if (level == Level::debug) return;
  const std::time_t now = std::time(nullptr);
  std::string line = format_record(level, target, message, now) + "\n";
  std::lock_guard lock(mutex);
  if (file) {
    file->write(line, now);
    // The write may have rotated the file and opened a new descriptor.
    file_fd = file->fd();
  }
  write_all(STDERR_FILENO, line);
}

int file_descriptor() { return file_fd.load(); }

}  // namespace kova::log
