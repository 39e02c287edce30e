/*
 * Builds small logs from record helpers and compares the excerpt made from them with the full
 * expected text. The usual log is a start marker, a panic and the current run's marker; each test
 * changes one part of it, such as the version, the times, the number or length of lines, or the
 * line ends. Most tests call crash_excerpt on a string, and the last one goes through a log file
 * in a temporary folder.
 */
#include "crash/crash_excerpt.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova {
namespace {

// The running program's version differs from the crashed session's 1.4.10, so a mix-up of the two
// would show in the header.
constexpr std::string_view kVersion = "1.4.11";

std::string record(std::string_view date, std::string_view time, std::string_view target, std::string_view level,
                   std::string_view message) {
  return fmt::format("[{}][{}][{}][{}] {}\n", date, time, target, level, message);
}

std::string marker(std::string_view date, std::string_view time, std::string_view version = "1.4.10") {
  return record(date, time, "quillon_lib", "INFO", fmt::format("kova-md started (v{}, linux)", version));
}

// The record has a second line, as a stack trace would give it, so the tests also see that the
// block goes on after the first line.
std::string panic_record(std::string_view date, std::string_view time, std::string_view message = "boom") {
  return record(date, time, "panic", "ERROR",
                fmt::format("PANIC at src/lib/dispatch.cpp:12:5: {}\n   0: ./kova-md(+0x1f2e) [0x55d0]", message));
}

// From 09:15:02 to 10:20:02 are 3900 seconds, which is the "ran 1h05m" in the header below.
const std::string kStart = marker("2026-12-13", "09:15:02");
const std::string kPanic = panic_record("2026-12-13", "10:20:02");
const std::string kCurrent = marker("2026-12-14", "08:00:00", "1.4.11");
const std::string kHeader =
    "crashed session: v1.4.10 \u00B7 started 2026-12-13 09:15:02 UTC \u00B7 ran 1h05m \u00B7 reported by v1.4.11\n";

// A missing report becomes a plain word, so a failed comparison shows it as text.
std::string excerpt_of(const std::string& log) {
  const auto reply = crash_excerpt(log, kVersion);
  if (!reply) return "(none)";
  return (*reply)["excerpt"].get<std::string>();
}

TEST(CrashExcerpt, NothingToReport) {
  // Each case fails one condition for a report: two sessions, a panic in the earlier one, and a
  // record with the right target, level and message start. In the last case the second marker
  // stands inside a message, so the log counts as one session.
  const struct {
    const char* name;
    std::string log;
  } cases[] = {
      {"empty log", ""},
      {"one session marker", kStart + kPanic},
      {"no panic", kStart + record("2026-12-13", "09:16:00", "zeph", "INFO", "x") + kCurrent},
      {"only the teardown panic",
       kStart + panic_record("2026-12-13", "10:00:00", "cannot move state from Destroyed") + kCurrent},
      {"panic in the current session only", kStart + kCurrent + kPanic},
      {"panic text inside a message",
       kStart + record("2026-12-13", "10:00:00", "webview", "ERROR", "[console.error] x][ERROR] PANIC at y") +
           kCurrent},
      {"panic text on a later line of a message",
       kStart + record("2026-12-13", "10:00:00", "zeph", "INFO", "note\n  ][ERROR] PANIC at fake") + kCurrent},
      {"PANIC message of another target",
       kStart + record("2026-12-13", "10:00:00", "webview", "ERROR", "PANIC at y") + kCurrent},
      {"panic record at WARN", kStart + record("2026-12-13", "10:00:00", "panic", "WARN", "PANIC at y") + kCurrent},
      {"marker text mid-message does not start a session",
       kStart + kPanic + record("2026-12-13", "11:00:00", "quillon_lib", "INFO", "again: kova-md started (v2, linux)")},
  };
  for (const auto& c : cases) EXPECT_FALSE(crash_excerpt(c.log, kVersion).has_value()) << c.name;
}

TEST(CrashExcerpt, ReportsThePreviousSessionsPanic) {
  // The panic block runs up to the next marker, so a normal record written after the panic belongs
  // to it.
  const std::string later = record("2026-12-13", "10:20:03", "quillon_lib", "INFO", "after the panic");
  const std::string migration = record("2026-12-13", "09:20:00", "zeph", "INFO", "portable-path migration: done");
  const std::string teardown = panic_record("2026-12-13", "09:30:00", "cannot move state from Destroyed");
  // It has the marker's words but another target and text before them. Its version must not reach
  // the reply.
  const std::string forged_marker =
      record("2026-12-13", "09:40:00", "webview", "INFO", "[garden] kova-md started (v6.6.6, linux)");
  const struct {
    const char* name;
    std::string log, excerpt;
  } cases[] = {
      {"a panic and the line after it", kStart + migration + kPanic + later + kCurrent,
       kHeader + kStart + migration + "--- panic ---\n" + kPanic + later},
      {"the teardown panic is passed over", kStart + teardown + kPanic + kCurrent,
       kHeader + kStart + teardown + "--- panic ---\n" + kPanic},
      {"older sessions are ignored", marker("2026-12-01", "00:00:00", "1.4.1") + kPanic + kStart + kPanic + kCurrent,
       kHeader + kStart + "--- panic ---\n" + kPanic},
      // logged messages holding the marker text can neither hide the crash nor change its version
      {"forged marker in the previous session", kStart + forged_marker + kPanic + kCurrent,
       kHeader + kStart + forged_marker + "--- panic ---\n" + kPanic},
      {"forged marker after the current one", kStart + kPanic + kCurrent + forged_marker,
       kHeader + kStart + "--- panic ---\n" + kPanic},
  };
  // The version is the same in all cases, also where an older session or a logged message names
  // another one.
  for (const auto& c : cases) {
    const auto reply = crash_excerpt(c.log, kVersion);
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ((*reply)["excerpt"], c.excerpt) << c.name;
    EXPECT_EQ((*reply)["crashed_version"], "1.4.10") << c.name;
  }
}

TEST(CrashExcerpt, ReplyKeysInOrder) {
  const auto reply = crash_excerpt(kStart + kPanic + kCurrent, kVersion);
  ASSERT_TRUE(reply.has_value());
  // The first 38 characters reach just past the second key's colon, so the check covers the names
  // and order of both keys but not the excerpt.
  EXPECT_EQ(reply->dump().substr(0, 38), R"({"crashed_version":"1.4.10","excerpt":)");
}

TEST(CrashExcerpt, VersionFromTheMarkerLine) {
  // The version ends at the first comma or closing bracket, or at the line end without either. The
  // wide and the no-break space around 1.4.8 are trimmed too, and "(v)" gives an empty text, not
  // null.
  const struct {
    std::string marker_message;
    std::string version;
  } cases[] = {
      {"kova-md started (v1.4.9-beta, linux)", "1.4.9-beta"},
      {"kova-md started (v1.4.6)", "1.4.6"},
      {"kova-md started (v)", ""},
      {"kova-md started (v \u3000 1.4.8\u00A0 , linux)", "1.4.8"},
      {"kova-md started (v1.4.7 to the line end", "1.4.7 to the line end"},
  };
  for (const auto& c : cases) {
    const std::string log =
        record("2026-12-13", "09:15:02", "quillon_lib", "INFO", c.marker_message) + kPanic + kCurrent;
    const auto reply = crash_excerpt(log, kVersion);
    ASSERT_TRUE(reply.has_value()) << c.marker_message;
    EXPECT_EQ((*reply)["crashed_version"], c.version) << c.marker_message;
    // The header repeats the version as it was read, so an empty one leaves a bare "v" before the
    // separator.
    EXPECT_TRUE(excerpt_of(log).starts_with("crashed session: v" + c.version + " \u00B7 started ")) << excerpt_of(log);
  }
}

TEST(CrashExcerpt, HeaderTimes) {
  // The times stand on both sides of each change of format: 59 and 60 seconds, 59m59s and one
  // hour. 25h01m is 90061 seconds, as days are not split off. The 31st of February is counted on
  // into March, three days past the 28th, so it equals the 3rd of March and the run time is 0s.
  const struct {
    std::string start_date, start_time, crash_date, crash_time;
    std::string times;  // the header between the version and "reported by"
  } cases[] = {
      {"2026-12-13", "00:00:00", "2026-12-13", "00:00:00", " · started 2026-12-13 00:00:00 UTC · ran 0s"},
      {"2026-12-13", "00:00:00", "2026-12-13", "00:00:59", " · started 2026-12-13 00:00:00 UTC · ran 59s"},
      {"2026-12-13", "00:00:00", "2026-12-13", "00:01:00", " · started 2026-12-13 00:00:00 UTC · ran 1m00s"},
      {"2026-12-13", "00:00:00", "2026-12-13", "00:05:07", " · started 2026-12-13 00:00:00 UTC · ran 5m07s"},
      {"2026-12-13", "00:00:00", "2026-12-13", "00:59:59", " · started 2026-12-13 00:00:00 UTC · ran 59m59s"},
      {"2026-12-13", "00:00:00", "2026-12-13", "01:00:00", " · started 2026-12-13 00:00:00 UTC · ran 1h00m"},
      {"2026-12-13", "00:00:00", "2026-12-14", "01:01:01", " · started 2026-12-13 00:00:00 UTC · ran 25h01m"},
      {"2026-02-31", "12:00:00", "2026-03-03", "12:00:00", " · started 2026-02-31 12:00:00 UTC · ran 0s"},
      // a crash before the start, or without a valid time: no run time
      {"2026-12-13", "00:00:00", "2026-12-12", "23:59:59", " · started 2026-12-13 00:00:00 UTC"},
      {"2026-12-13", "00:00:00", "2026-12-00", "01:00:00", " · started 2026-12-13 00:00:00 UTC"},
      // a start without a valid time: neither piece, and the session still counts
      {"2026-13-01", "00:00:00", "2026-12-13", "01:00:00", ""},
      {"2026-12-13", "0a:00:00", "2026-12-13", "01:00:00", ""},
  };
  for (const auto& c : cases) {
    const std::string log = marker(c.start_date, c.start_time) + panic_record(c.crash_date, c.crash_time) + kCurrent;
    const std::string expected = "crashed session: v1.4.10" + c.times + " · reported by v1.4.11\n";
    // Only the header is compared, because the panic line after it changes with the crash time.
    EXPECT_EQ(excerpt_of(log).substr(0, expected.size()), expected) << c.crash_date << " " << c.crash_time;
  }
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += fmt::format("line {}\n", i);
  return text;
}

TEST(CrashExcerpt, EarlierLines) {
  const struct {
    int lines_after_marker;
    std::string shown;
  } cases[] = {
      {0, kStart},
      {5, kStart + numbered_lines(5)},  // six lines with the marker: all shown
      {6, "\u2026 1 earlier lines omitted \u2026\n" + numbered_lines(6)},
      {9, "\u2026 4 earlier lines omitted \u2026\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\n"},
  };
  for (const auto& c : cases) {
    const std::string log = kStart + numbered_lines(c.lines_after_marker) + kPanic + kCurrent;
    EXPECT_EQ(excerpt_of(log), kHeader + c.shown + "--- panic ---\n" + kPanic) << c.lines_after_marker;
  }
}

// The count is of whole pieces, so a piece of three bytes repeated 100 times gives 300 bytes.
std::string repeat(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The limit is 160 characters whatever their size in bytes: 160 euro signs are 480 bytes and stay
// whole, while 161 are cut to 159 and an ellipsis.
TEST(CrashExcerpt, LongEarlierLinesAreCutByCharacters) {
  const struct {
    std::string line, shown;
  } cases[] = {
      {repeat("x", 160), repeat("x", 160)},           {repeat("x", 161), repeat("x", 159) + "\u2026"},
      {repeat("\u20AC", 100), repeat("\u20AC", 100)},  // 300 bytes, 100 characters
      {repeat("\u20AC", 160), repeat("\u20AC", 160)}, {repeat("\u20AC", 161), repeat("\u20AC", 159) + "\u2026"},
  };
  for (const auto& c : cases) {
    const std::string log = kStart + c.line + "\n" + kPanic + kCurrent;
    EXPECT_EQ(excerpt_of(log), kHeader + kStart + c.shown + "\n--- panic ---\n" + kPanic) << c.line.size();
  }
}

TEST(CrashExcerpt, PanicBlockIsCutAtACharacterStart) {
  const std::string panic_line = record("2026-12-13", "10:20:02", "panic", "ERROR", "PANIC at x: boom");
  // The panic line's own "\n" is part of its size, so line and filler together fill bytes 0 to
  // 8190.
  const std::string filler(8191 - panic_line.size(), 'a');  // the euro sign starts at byte 8191
  // In the first case the euro sign covers bytes 8191 to 8193 and is dropped whole. In the second
  // an "a" fills byte 8191, so the cut at 8192 falls between characters. The third block just fits
  // and keeps its line end.
  const struct {
    const char* name;
    std::string block, kept;
  } cases[] = {
      {"byte 8192 inside a character", panic_line + filler + "\u20AC\u20AC\n", panic_line + filler},
      {"byte 8192 starts a character", panic_line + filler + "a\u20AC\n", panic_line + filler + "a"},
      {"exactly 8192 bytes", panic_line + filler + "\n", panic_line + filler + "\n"},
  };
  for (const auto& c : cases) {
    const std::string log = kStart + c.block + kCurrent;
    EXPECT_EQ(excerpt_of(log), kHeader + kStart + "--- panic ---\n" + c.kept) << c.name;
  }
}

TEST(CrashExcerpt, WindowsLineEnds) {
  // Puts "\r\n" for each "\n", also inside the panic record, which has two lines.
  const auto crlf = [](std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string log = crlf(kStart + "line 1\n" + kPanic + kCurrent);
  const auto reply = crash_excerpt(log, kVersion);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["crashed_version"], "1.4.10");
  EXPECT_EQ((*reply)["excerpt"], kHeader + kStart + "line 1\n--- panic ---\n" + crlf(kPanic));
}

TEST(CrashExcerpt, IsRedacted) {
  // The log holds an address, a home path, two source paths and a link, spread over the earlier
  // lines and the panic block, so both parts are seen to be redacted.
  const std::string log = kStart + "jane@example.org opened /home/jane/notes/a.md\n" +
                          record("2026-12-13", "10:20:02", "panic", "ERROR",
                                 "PANIC at /home/jane/kova/src/lib/x.cpp:3:4: bad zeph://r1/secret.md\n"
                                 "   1: at C:\\Users\\jane\\kova\\src\\y.cpp:9") +
                          kCurrent;
  // A source path is shortened to the part from "src/" and keeps its line numbers, so the crash
  // can still be located; the Windows one also gets forward slashes. Other paths and the address
  // are replaced whole, and the link keeps only its scheme.
  EXPECT_EQ(excerpt_of(log), kHeader + kStart + "<email> opened <path>\n--- panic ---\n" +
                                 "[2026-12-13][10:20:02][panic][ERROR] PANIC at src/lib/x.cpp:3:4: bad "
                                 "zeph://<redacted>\n   1: at src/y.cpp:9\n");
}

TEST(DetectLastCrash, ReadsTheLogFolder) {
  const test_support::TempFolder folder;
  EXPECT_TRUE(detect_last_crash(folder.path(), kVersion).is_null()) << "missing file";

  folder.write("kova-md.log", kStart + kPanic + kCurrent);
  // The file must give the same reply as the same text passed in directly.
  EXPECT_EQ(detect_last_crash(folder.path(), kVersion), *crash_excerpt(kStart + kPanic + kCurrent, kVersion));

  // One bad byte in an earlier line is enough: the whole log counts as unreadable and the panic
  // after it is not reported.
  folder.write("kova-md.log", kStart + "bad \xFF byte\n" + kPanic + kCurrent);
  EXPECT_TRUE(detect_last_crash(folder.path(), kVersion).is_null()) << "not UTF-8";

  folder.write("kova-md.log", kStart + kCurrent);
  EXPECT_TRUE(detect_last_crash(folder.path(), kVersion).is_null()) << "no panic";
}

}  // namespace
}  // namespace kova
