/*
 * Checks the report from hand-made read results first, covering the cut, the redaction and the
 * unreadable log, and then through a real folder on disk.
 */
#include "crash/diagnostics_report.h"

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova {
namespace {

TEST(DiagnosticsReport, BodyIsTheLogsTail) {
  // The euro sign takes 3 bytes, so both cases with one hold 16,386 bytes and are cut at byte 2.
  // That is inside the sign when it comes first, and exactly at its start after "xy".
  const std::string a16384(16384, 'a');
  const struct {
    const char* name;
    std::string log, body;
  } cases[] = {
      {"empty", "", ""},
      {"16,384 bytes: whole", a16384, a16384},
      {"16,385 bytes: the first byte goes", "x" + a16384, a16384},
      // the cut falls inside the euro sign: the tail starts after it
      {"cut inside a character", "\u20AC" + std::string(16383, 'a'), std::string(16383, 'a')},
      {"cut at a character start", "xy\u20AC" + std::string(16381, 'a'), "\u20AC" + std::string(16381, 'a')},
      // a path runs on to the line end
      {"redacted", "[2026-12-13][09:15:02][zeph][INFO] archive: /home/jane/a.md not on disk\nnext",
       "[2026-12-13][09:15:02][zeph][INFO] archive: <path>\nnext"},
  };
  for (const auto& c : cases) {
    const auto report = diagnostics_report(LogRead{c.log, {}});
    EXPECT_EQ(report["os"], "linux") << c.name;
    EXPECT_EQ(report["body"], c.body) << c.name;
  }
}

TEST(DiagnosticsReport, UnreadableLog) {
  const auto report = diagnostics_report(LogRead{std::nullopt, "No such file or directory"});
  // Comparing the dump also pins the key order, which ordered_json keeps as inserted.
  EXPECT_EQ(report.dump(), R"j({"os":"linux","body":"(log unavailable: No such file or directory)"})j");
}

TEST(ReportDiagnostics, ReadsTheLogFolder) {
  const test_support::TempFolder folder;
  EXPECT_EQ(report_diagnostics(folder.path())["body"], "(log unavailable: No such file or directory)");
  // The folder is read before and after the file exists, so the second call must go to the disk
  // again.
  folder.write("kova-md.log", "mail jane@example.org\n");
  EXPECT_EQ(report_diagnostics(folder.path()).dump(), R"({"os":"linux","body":"mail <email>\n"})");
}

}  // namespace
}  // namespace kova
