/*
 * Runs the failsafe with a zero delay and fake window callbacks, once visible and once hidden, and
 * reads the warning back from a real log file.
 */
#include "lib/setup.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "log/log.h"

namespace fs = std::filesystem;

namespace kova {
namespace {

TEST(WindowFailsafe, ShowsAHiddenWindowOnceAndLeavesAVisibleOneAlone) {
  const fs::path dir = fs::temp_directory_path() / ("kova-failsafe-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  log::start(dir.string());
  int shown = 0;
  // A visible window must be neither shown nor logged.
  window_failsafe([] { return true; }, [&] { ++shown; }, std::chrono::milliseconds(0));
  EXPECT_EQ(shown, 0);
  window_failsafe([] { return false; }, [&] { ++shown; }, std::chrono::milliseconds(0));
  EXPECT_EQ(shown, 1);
  std::ifstream in(dir / "kova-md.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string expected = "[quillon_lib][WARN] frontend never revealed the window \u2014 failsafe show\n";
  EXPECT_NE(text.str().find(expected), std::string::npos);
  // Equal first and last positions prove that the two calls left one warning.
  EXPECT_EQ(text.str().find(expected), text.str().rfind(expected));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kova
