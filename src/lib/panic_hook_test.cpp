/*
 * Sends each kind of failure through the panic functions into a real log file in a temporary
 * folder, then reads the file back and checks the records. The process id in the folder name keeps
 * parallel runs apart.
 */
#include "lib/panic_hook.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "log/log.h"

namespace fs = std::filesystem;

namespace kova {
namespace {

std::string read_log(const fs::path& dir) {
  std::ifstream in(dir / "kova-md.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PanicHook, CrashAndTeardownRecords) {
  const fs::path dir = fs::temp_directory_path() / ("kova-panic-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  log::start(dir.string());

  log_panic("src/lib/x.cpp:10:5", "index 7 out of range");
  log_panic("shell/src/app.cpp:1:1", "window: cannot move state from Destroyed");
  // Logs once with this file's own location, then throws.
  EXPECT_THROW(panic("bad state 42"), Panic);
  // An exception already logged as a panic is not logged twice.
  log_escaped_exception(std::make_exception_ptr(Panic("bad state 42")));
  log_escaped_exception(std::make_exception_ptr(std::runtime_error("escaped")));
  // An int is no std::exception, so this takes the placeholder text.
  log_escaped_exception(std::make_exception_ptr(7));

  const std::string text = read_log(dir);
  EXPECT_NE(text.find("][panic][ERROR] PANIC at src/lib/x.cpp:10:5: index 7 out of range\n"), std::string::npos);
  const auto teardown = text.find("][shutdown][WARN] ");
  ASSERT_NE(teardown, std::string::npos);
  // Cuts out the single teardown line, so the next check cannot match text from another record.
  const std::string teardown_line = text.substr(teardown, text.find('\n', teardown) - teardown);
  EXPECT_NE(teardown_line.find("window: cannot move state from Destroyed at shell/src/app.cpp:1:1"), std::string::npos);
  // Stops before the line number, which changes whenever this test is edited.
  EXPECT_NE(text.find("PANIC at src/lib/panic_hook_test.cpp:"), std::string::npos);
  EXPECT_NE(text.find(": bad state 42\n"), std::string::npos);
  // First and last match are the same position, so the record exists exactly once.
  EXPECT_EQ(text.find(": bad state 42\n"), text.rfind(": bad state 42\n"));
  EXPECT_NE(text.find("PANIC at <unknown location>: escaped\n"), std::string::npos);
  EXPECT_NE(text.find("PANIC at <unknown location>: <non-string panic payload>\n"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kova
