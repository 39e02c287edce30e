/*
 * Tables of lines, dates and positions pin the parsing rules, above all the edges: what is
 * accepted although it looks wrong, and what is refused. The functions are pure, so the rows are
 * independent of each other.
 */
#include "crash/log_records.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(LogTimestamp, ParsesTheRecordPrefix) {
  const std::int64_t day = 86400;
  // Most expected values build on days_from_civil, so an error there would shift both sides alike;
  // the 1970 and 1969 rows and the DaysFromCivil table use fixed numbers instead.
  const std::int64_t dec14 = days_from_civil(2026, 12, 14) * day;
  const struct {
    std::string_view line;
    std::optional<std::int64_t> seconds;
    std::string_view text;
  } cases[] = {
      {"[2026-12-14][09:15:02][quillon_lib][INFO] kova-md started", dec14 + 9 * 3600 + 15 * 60 + 2,
       "2026-12-14 09:15:02"},
      {"[2026-12-14][00:00:00]", dec14, "2026-12-14 00:00:00"},  // 22 bytes are enough
      {"[1970-01-01][00:00:00]x", 0, "1970-01-01 00:00:00"},
      {"[1969-12-31][23:59:59]x", -1, "1969-12-31 23:59:59"},
      {"[2026-02-31][00:00:00]x", days_from_civil(2026, 3, 3) * day, "2026-02-31 00:00:00"},
      {"[2026-12-14][99:99:99]x", dec14 + 99 * 3600 + 99 * 60 + 99, "2026-12-14 99:99:99"},  // not range-checked
      {"[2026-12-14][-1:00:+5]x", dec14 - 3600 + 5, "2026-12-14 -1:00:+5"},
      {"[2026-1-1-x][00:00:00]x", days_from_civil(2026, 1, 1) * day,
       "2026-1-1-x 00:00:00"},                        // pieces past three ignored
      {"[2026-13-01][00:00:00]x", std::nullopt, ""},  // month 13
      {"[2026-00-01][00:00:00]x", std::nullopt, ""},
      {"[2026-12-00][00:00:00]x", std::nullopt, ""},  // day 0
      {"[2026-12-32][00:00:00]x", std::nullopt, ""},
      {"[2026-12-14][00:00:0]", std::nullopt, ""},    // 21 bytes
      {"[2026-12-14] 00:00:00]x", std::nullopt, ""},  // no "[" at byte 12
      {"(2026-12-14][00:00:00]x", std::nullopt, ""},
      {"[2026-12-14][00:00:00)x", std::nullopt, ""},
      {"[2026-12-1a][00:00:00]x", std::nullopt, ""},  // not a whole integer
      {"[2026-12+14][00:00:00]x", std::nullopt, ""},  // only two date pieces
      {"[2026-12-14][00:0000:0]x", std::nullopt, ""},
      {"[2026-12-14][+-1:00:0]x", std::nullopt, ""},
      {"[2026-12-14][ 1:00:00]x", std::nullopt, ""},
      {"[2026--1-14][00:00:00]x", std::nullopt, ""},  // empty piece
  };
  for (const auto& c : cases) {
    const auto parsed = parse_log_timestamp(c.line);
    // ASSERT ends the test at the first mismatch, which also keeps the code below from reading an
    // empty optional.
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->seconds, *c.seconds) << c.line;
    EXPECT_EQ(parsed->text, c.text) << c.line;
  }
}

TEST(LogTimestamp, DaysFromCivil) {
  // The rows sit where the calendar arithmetic turns: around the epoch, on both sides of a leap
  // day, and at the edges of a 400-year era. For 2400-02-29 the day within the era is 146097, its
  // highest value, and 5 * 146097 + 146097 - 719469 = 157113. Year -1 needs the division that
  // rounds down.
  const struct {
    std::int64_t year, month, day, days;
  } cases[] = {
      {1970, 1, 1, 0},      {1969, 12, 31, -1},    {1970, 3, 1, 59},   {2000, 2, 29, 11016},  {2000, 3, 1, 11017},
      {1900, 3, 1, -25508}, {2026, 12, 14, 20801}, {0, 3, 1, -719468}, {-1, 12, 31, -719529}, {2400, 2, 29, 157113},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(LogLineStart, FindsTheStartOfTheHoldingLine) {
  // Newlines stand at bytes 2, 5 and 6. Byte 6 is an empty line that starts and ends there, and
  // position 99 is clamped to the length 9, which gives the last line's start, 7.
  const std::string_view text = "ab\ncd\n\nef";
  const struct {
    std::size_t position, start;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {5, 3}, {6, 6}, {7, 7}, {9, 7}, {99, 7}};
  for (const auto& c : cases) EXPECT_EQ(log_line_start(text, c.position), c.start) << c.position;
  EXPECT_EQ(log_line_start("", 0), 0u);
}

TEST(RecordStart, MatchesTargetLevelAndMessageStart) {
  // Fields are matched in place, not searched for: the webview row contains "][ERROR] PANIC at x"
  // further on and still fails. A second space before the message fails too, because exactly one
  // is skipped, and the last row has nothing after the timestamp.
  const struct {
    std::string_view line;
    bool matches;
  } cases[] = {
      {"[2026-12-14][09:15:02][panic][ERROR] PANIC at x", true},
      {"[bad-date!!][??:??:??][panic][ERROR] PANIC at x", true},  // only the brackets are required
      {"[2026-12-14][09:15:02][panic][ERROR] PANIC a", false},
      {"[2026-12-14][09:15:02][panic][ERROR]  PANIC at x", false},
      {"[2026-12-14][09:15:02][panics][ERROR] PANIC at x", false},
      {"[2026-12-14][09:15:02][webview][ERROR] PANIC at x", false},
      {"[2026-12-14][09:15:02][panic][WARN] PANIC at x", false},
      {"x[2026-12-14][09:15:02][panic][ERROR] PANIC at x", false},
      {"[2026-12-14][09:15:02][webview][ERROR] [console.error] ][ERROR] PANIC at x", false},
      {"[2026-12-14][09:15:02]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_record_start(c.line, "panic", "ERROR", "PANIC at "), c.matches) << c.line;
}

}  // namespace
}  // namespace kova
