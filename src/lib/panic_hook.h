#pragma once
// Every crash of the process ends up in the log, where the next start finds it:
// explicit panics, exceptions that escape a task or thread, std::terminate and
// fatal signals.

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kova {

// Installs the handlers; the first thing start-up does.
void install_panic_hook();

// Writes the record of one panic: ERROR "panic" with a backtrace, or WARN "shutdown"
// for the window system's harmless teardown panic.
void log_panic(std::string_view location, std::string_view message);

// An exception that has been logged already.
class Panic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Logs and throws; the throw ends the current task only.
[[noreturn]] void panic(const std::string& message, std::source_location where = std::source_location::current());

// Logs an exception that escaped a body or a task, unless it is a Panic already logged.
void log_escaped_exception(std::exception_ptr error);

// The record's message; exposed for tests.
std::string panic_message(std::string_view location, std::string_view message, std::string_view backtrace);

}  // namespace kova
