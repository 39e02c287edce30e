/*
 * Checks that page text stays on one log line and that each forwarded kind gets its log level or
 * none.
 */
#include "commands/small_commands.h"

#include <gtest/gtest.h>

namespace kova::commands {
namespace {

TEST(OneLine, PageTextCannotStartANewLogLine) {
  EXPECT_EQ(one_line("a\nb\r\nc"), "a\\nb\\r\\nc");
  // The text after the break imitates a real log header; it must stay inside the first line.
  EXPECT_EQ(one_line("x\n[2026-12-15][10:00:00][quillon_lib][INFO] kova-md started (v9.9.9, linux)"),
            "x\\n[2026-12-15][10:00:00][quillon_lib][INFO] kova-md started (v9.9.9, linux)");
  EXPECT_EQ(one_line("plain"), "plain");
}

TEST(AgentLog, KindsReachTheLogAtTheirLevel) {
  EXPECT_EQ(agent_log_level("garden"), log::Level::info);
  EXPECT_EQ(agent_log_level("warning"), log::Level::warn);
  for (const char* kind : {"window.error", "console.error", "unhandledrejection"})
    EXPECT_EQ(agent_log_level(kind), log::Level::error) << kind;
  // Near misses such as "console.warn" get no level, and neither does an empty kind.
  for (const char* kind : {"command", "console.warn", ""}) EXPECT_FALSE(agent_log_level(kind)) << kind;
}

}  // namespace
}  // namespace kova::commands
