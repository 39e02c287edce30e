/*
 * Runs the reader against real files in a temporary folder, covering success, a missing file, bad
 * encoding and a read that fails after a successful open.
 */
#include "crash/log_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova {
namespace {

TEST(ReadLogFile, TextOrTheReason) {
  const test_support::TempFolder folder;
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::optional<std::string> text;
    std::string error;
  } cases[] = {
      {"missing", std::nullopt, std::nullopt, "No such file or directory"},
      {"empty", "", "", ""},
      {"UTF-8", "caf\u00E9\r\n", "caf\u00E9\r\n", ""},
      {"not UTF-8", "caf\xE9\n", std::nullopt, "the file is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    // The cases share one folder, so the previous file must go; removing a missing file is no
    // error.
    std::filesystem::remove(folder.path() + "/kova-md.log");
    if (c.bytes) folder.write("kova-md.log", *c.bytes);
    const LogRead read = read_log_file(folder.path());
    EXPECT_EQ(read.text, c.text) << c.name;
    EXPECT_EQ(read.error, c.error) << c.name;
  }
}

// Opening a directory read-only succeeds on Linux and the read then fails, so this reaches the
// error branch inside the loop.
TEST(ReadLogFile, AFolderInPlaceOfTheFile) {
  const test_support::TempFolder folder;
  std::filesystem::create_directory(folder.path() + "/kova-md.log");
  const LogRead read = read_log_file(folder.path());
  EXPECT_FALSE(read.text.has_value());
  EXPECT_EQ(read.error, "Is a directory");
}

}  // namespace
}  // namespace kova
