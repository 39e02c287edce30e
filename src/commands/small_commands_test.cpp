#include "commands/small_commands.h"

#include <gtest/gtest.h>

namespace kova::commands {
namespace {

TEST(OneLine, PageTextCannotStartANewLogLine) {
  EXPECT_EQ(one_line("a\nb\r\nc"), "a\\nb\\r\\nc");
  EXPECT_EQ(one_line("x\n[2026-12-15][10:00:00][quillon_lib][INFO] kova-md started (v9.9.9, linux)"),
            "x\\n[2026-12-15][10:00:00][quillon_lib][INFO] kova-md started (v9.9.9, linux)");
  EXPECT_EQ(one_line("plain"), "plain");
}

}  // namespace
}  // namespace kova::commands
