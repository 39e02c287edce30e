#include "log/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace kova::log {
namespace {
const char* level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
  }
  return "INFO";
}
}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
  if (level == Level::debug) return;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
  std::string line = std::string(stamp) + "[" + std::string(target) + "][" + level_name(level) + "] " +
                     std::string(message) + "\n";
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace kova::log
