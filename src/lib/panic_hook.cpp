/*
 * Turns panics, escaped exceptions, std::terminate and fatal signals into log records. Ordinary
 * failures end in log_panic, which either recognises the window system's teardown or adds a
 * backtrace and writes through the log. The signal handler shares none of that path: it builds its
 * record by hand in a stack buffer and writes straight to the descriptors, because locks and
 * allocation may not be used there. The Panic type marks an exception whose record is already
 * written, which keeps one failure from being logged twice.
 */
#include "lib/panic_hook.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "crash/crash_excerpt.h"
#include "crash/source_path.h"
#include "log/log.h"
#include "shell/runtime.h"

namespace kova {
namespace {

std::string capture_backtrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, n);
  std::string text;
  for (int i = 0; i < n; ++i) {
    // backtrace_symbols returns null when it cannot allocate; the frames are then listed as "?"
    // rather than lost.
    text += fmt::format("  {:2}: {}\n", i, symbols ? symbols[i] : "?");
  }
  // The strings live in the same block as the array, so one free releases them all.
  std::free(symbols);
  // Drops the last line break, since log::write adds its own.
  if (!text.empty()) text.pop_back();
  return text;
}

// Rethrowing is the way to look inside an exception_ptr, which must not be null here. A thrown int
// such as 7 has no text and gets the placeholder.
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "<non-string panic payload>";
  }
}

// ---- fatal signals: only async-signal-safe calls from here on ----

void put(char*& out, const char* text) {
  while (*text) *out++ = *text++;
}

// Digits come out lowest first and are then copied backwards. Value 7 with width 2 is stored as
// '7', '0' and written as "07".
void put_number(char*& out, long value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) *out++ = digits[--n];
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(long z, long& y, long& m, long& d) {
  // Counts from 0000-03-01, so a leap day falls at the end of its year. Day 0 becomes 719468: era
  // 4, day of era 135080, year of era 369, day of year 306, month index 10. That gives January 1
  // of 1969, and the final step for January and February makes it 1970.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void on_fatal_signal(int sig) {
  // The log comes first and may be -1 when no file is open yet; standard error is written either
  // way.
  const int fds[] = {log::file_descriptor(), STDERR_FILENO};
  // put checks no bounds; the finished record stays under 100 bytes.
  char record[256];
  char* out = record;
  const long now = static_cast<long>(::time(nullptr));
  long y, m, d;
  civil_from_days(now / 86400, y, m, d);
  const long secs = now % 86400;
  put(out, "[");
  put_number(out, y, 4);
  put(out, "-");
  put_number(out, m, 2);
  put(out, "-");
  put_number(out, d, 2);
  put(out, "][");
  put_number(out, secs / 3600, 2);
  put(out, ":");
  put_number(out, secs / 60 % 60, 2);
  put(out, ":");
  put_number(out, secs % 60, 2);
  put(out, "][panic][ERROR] PANIC at <unknown location>: fatal signal ");
  put(out, signal_name(sig));
  put(out, "\n");
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  for (int fd : fds) {
    if (fd < 0) continue;
    ssize_t ignored = ::write(fd, record, static_cast<std::size_t>(out - record));
    (void)ignored;
    ::backtrace_symbols_fd(frames, n, fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

[[noreturn]] void on_terminate() {
  std::string message = "terminate called";
  // Without an active exception, as when terminate is called directly, the default message stays.
  if (std::exception_ptr current = std::current_exception()) message = describe(current);
  log_panic("<unknown location>", message);
  std::signal(SIGABRT, SIG_DFL);  // the record is written; abort must not log again
  std::abort();
}

}  // namespace

std::string panic_message(std::string_view location, std::string_view message, std::string_view backtrace) {
  return fmt::format("PANIC at {}: {}\n{}", location, message, backtrace);
}

void log_panic(std::string_view location, std::string_view message) {
  // The text may stand anywhere in the message. A teardown record carries no backtrace.
  if (message.find(kTeardownText) != std::string_view::npos) {
    log::write(log::Level::warn, "shutdown",
               fmt::format("the window was closed by the system during shut-down or update; this is the window "
                           "system's teardown, not a crash: {} at {}",
                           message, location));
    return;
  }
  log::write(log::Level::error, "panic", panic_message(location, message, capture_backtrace()));
}

// Logs before throwing, because the throw unwinds the stack that the backtrace has to show.
void panic(const std::string& message, std::source_location where) {
  log_panic(fmt::format("{}:{}:{}", shorten_source_path(where.file_name()), where.line(), where.column()), message);
  throw Panic(message);
}

void log_escaped_exception(std::exception_ptr error) {
  try {
    // A Panic lands in the empty handler, which must stand before the catch-all or it would be
    // logged again.
    std::rethrow_exception(error);
  } catch (const Panic&) {
  } catch (...) {
    log_panic("<unknown location>", describe(std::current_exception()));
  }
}

void install_panic_hook() {
  // backtrace() loads its unwinder on first use; do that now, not inside a signal handler.
  void* warm[1];
  ::backtrace(warm, 1);
  std::set_terminate(on_terminate);
  shell::set_task_failure_handler(log_escaped_exception);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  // The handler is removed on entry, so a second fault inside it ends the process instead of
  // looping. The signal also stays unblocked, so raising it again takes effect at once.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);
}

}  // namespace kova
