/*
 * Runs grep_content over real files in a temporary folder and checks the line numbers, texts and
 * paths it returns, then checks which patterns block_search_is_exact accepts. Tests that expect
 * matches go through grep_ok, which turns an error answer into a test failure; tests that expect
 * an error read the variant themselves. Each test writes its own files, so they share no state and
 * can run in any order.
 */
#include "commands/search/grep_content.h"

#include <sys/stat.h>

#include <chrono>

#include <gtest/gtest.h>

#include "commands/search/line_matcher.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file_bytes;

// ADD_FAILURE records the error but does not stop the test, so an empty list comes back. Callers
// that index into the result therefore assert its size first.
std::vector<GrepMatch> grep_ok(const std::vector<std::string>& paths, const std::string& query, bool ignore_case) {
  auto found = grep_content(paths, query, ignore_case);
  if (auto* e = std::get_if<std::string>(&found)) ADD_FAILURE() << "unexpected error: " << *e;
  return std::get_if<std::vector<GrepMatch>>(&found) ? std::get<std::vector<GrepMatch>>(found)
                                                     : std::vector<GrepMatch>{};
}

std::vector<std::uint64_t> lines_of(const std::vector<GrepMatch>& matches) {
  std::vector<std::uint64_t> out;
  for (const auto& m : matches) out.push_back(m.line);
  return out;
}

// Numbers start at 1, so the number in each text equals its line number.
std::string numbered_lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

// Writes each code unit byte by byte, so the result does not depend on the byte order of the
// machine. With little set, U+00E9 becomes E9 00; otherwise 00 E9.
std::string utf16(const std::u16string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out.push_back(little ? lo : hi);
    out.push_back(little ? hi : lo);
  }
  return out;
}

TEST(GrepContent, TranscodesByTheByteOrderMark) {
  TempFolder dir;
  // U+1F600 lies outside the 16-bit range, so it is stored as the surrogate pair D83D DE00 and
  // must come back as one four-byte UTF-8 character. The "\r\n" checks that the carriage return is
  // not part of the reported text.
  const std::u16string text = u"first\nsecond caf\u00e9 \U0001F600 line\r\nthird line\n";
  write_file_bytes(dir / "le.md", utf16(text, true));
  write_file_bytes(dir / "be.md", utf16(text, false));
  write_file_bytes(dir / "bom8.md", "\xEF\xBB\xBFline one\nline two\n");
  for (const char* name : {"le.md", "be.md"}) {
    const auto m = grep_ok({dir / name}, "line", false);
    ASSERT_EQ(m.size(), 2u) << name;
    EXPECT_EQ(m[0].line, 2u);
    EXPECT_EQ(m[0].text, "second caf\xC3\xA9 \xF0\x9F\x98\x80 line");
    EXPECT_EQ(m[1].line, 3u);
    EXPECT_EQ(m[1].path, dir / name);
  }
  const auto bom = grep_ok({dir / "bom8.md"}, "^line", false);
  ASSERT_EQ(bom.size(), 2u);  // the mark is gone, so the first line starts with "line"
  EXPECT_EQ(bom[0].text, "line one");
}

TEST(GrepContent, AnInvalidMatchingLineEndsThatFileOnly) {
  TempFolder dir;
  write_file_bytes(dir / "bad.md", "hit 1\nhit 2\nhit \xFF 3\nmiss\nhit 5\n");
  write_file_bytes(dir / "good.md", "hit again\n");
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so the
  // search has to pass over both for this test to finish.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const auto m = grep_ok({dir / "bad.md", dir / "missing.md", dir.path(), dir / "pipe", "/dev/zero", dir / "good.md"},
                         "hit", false);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(lines_of(m), (std::vector<std::uint64_t>{1, 2, 1}));
  EXPECT_EQ(m[2].path, dir / "good.md");
}

TEST(GrepContent, TrimsTrailingWhiteSpaceOnly) {
  TempFolder dir;
  write_file_bytes(dir / "a.md", "  indented match \r\nlast match\xC2\xA0");
  const auto m = grep_ok({dir / "a.md"}, "match", false);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "  indented match");
  EXPECT_EQ(m[1].text, "last match");
  EXPECT_EQ(m[1].line, 2u);
}

TEST(GrepContent, StopsAtAThousandMatches) {
  TempFolder dir;
  write_file_bytes(dir / "long.md", numbered_lines(1500, "row "));
  const auto all = grep_ok({dir / "long.md"}, "", false);  // the empty query matches every line
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(all.front().line, 1u);
  EXPECT_EQ(all.back().line, 1000u);

  for (const char* f : {"a.md", "b.md", "c.md"}) write_file_bytes(dir / f, numbered_lines(600, "x"));
  const auto three = grep_ok({dir / "a.md", dir / "b.md", dir / "c.md"}, "x", true);
  ASSERT_EQ(three.size(), 1000u);
  EXPECT_EQ(three[599].path, dir / "a.md");
  EXPECT_EQ(three[600].path, dir / "b.md");
  EXPECT_EQ(three.back().path, dir / "b.md");
  EXPECT_EQ(three.back().line, 400u);
}

TEST(GrepContent, RepeatsAPathGivenTwiceAndCountsLinesAcrossBuffers) {
  TempFolder dir;
  // Long enough to span several reads, with the match far in.
  std::string text = numbered_lines(30000, "filler line number ");
  text += "the needle\n";
  write_file_bytes(dir / "big.md", text);
  // The same path twice gives its match twice; paths are not reduced to distinct ones.
  const auto m = grep_ok({dir / "big.md", dir / "big.md"}, "needle", false);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].line, 30001u);
  EXPECT_EQ(m[1].line, 30001u);
}

TEST(GrepContent, CaseRulesFollowIgnoreCase) {
  TempFolder dir;
  write_file_bytes(dir / "a.md",
                   "Straße\nSTRASSE\n\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1\nstraße\n");
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "straße", false)), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "STRAßE", true)), (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7", true)),
            (std::vector<std::uint64_t>{3}));  // καλη finds Καλημέρα
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "^\\w+$", false)), (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(GrepContent, AnchorsAndLookBehindHoldPerLine) {
  TempFolder dir;
  write_file_bytes(dir / "a.md", "ab\nb\nxb\nb end\n");
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "^b", false)), (std::vector<std::uint64_t>{2, 4}));
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "b$", false)), (std::vector<std::uint64_t>{1, 2, 3}));
  // "\A" holds at the start of each line, not just of the file, because every line is judged as a
  // subject of its own.
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "\\Ab", false)), (std::vector<std::uint64_t>{2, 4}));
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "(?<!x)b$", false)), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(lines_of(grep_ok({dir / "a.md"}, "b\\s+b", false)), (std::vector<std::uint64_t>{}));
}

TEST(GrepContent, ABadPatternFailsEvenWithoutPaths) {
  // The pattern is judged before any file matters, so an empty path list does not hide its error.
  auto found = grep_content({}, "(unclosed", true);
  ASSERT_TRUE(std::holds_alternative<std::string>(found));
  EXPECT_NE(std::get<std::string>(found).find("missing closing parenthesis"), std::string::npos)
      << std::get<std::string>(found);
}

TEST(GrepContent, ACatastrophicPatternStopsAtTheMatchLimit) {
  TempFolder dir;
  // The 40 letters can be split into groups in 2^39 ways, and the "!" makes each of them fail at
  // "$", so the match limit ends the attempt.
  write_file_bytes(dir / "a.md", std::string(40, 'a') + "!\n");
  auto found = grep_content({dir / "a.md"}, "(a+)+$", false);
  ASSERT_TRUE(std::holds_alternative<std::string>(found));
  EXPECT_NE(std::get<std::string>(found).find("too costly"), std::string::npos) << std::get<std::string>(found);
}

// Enough files that the search is shared out; the result must be that of one pass in order.
TEST(GrepContent, ManyFilesKeepPathOrderTheLimitAndTheFirstError) {
  TempFolder dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(dir / ("n" + std::to_string(i) + ".md"));
    write_file_bytes(paths.back(), "x " + std::to_string(i) + "\nother\nx again\n");
  }
  const auto all = grep_ok(paths, "x", false);
  ASSERT_EQ(all.size(), 600u);
  for (std::size_t k = 0; k < all.size(); ++k) {
    EXPECT_EQ(all[k].path, paths[k / 2]);
    EXPECT_EQ(all[k].line, k % 2 == 0 ? 1u : 3u);
  }

  const std::string costly = dir / "costly.md";
  write_file_bytes(costly, std::string(40, 'a') + "!\n");
  std::vector<std::string> with_costly = paths;
  // The pattern needs a line ending in "x" or "a", which no line of the 250 files ahead of this
  // one does, so no match counts towards the limit before the costly file.
  with_costly.insert(with_costly.begin() + 250, costly);
  // Reached before the limit: the pattern's error is the answer.
  EXPECT_TRUE(std::holds_alternative<std::string>(grep_content(with_costly, "(x|a+)+$", false)));
  // Past the limit a single pass never opens it: 1,000 matches.
  for (const std::string& path : paths) write_file_bytes(path, "x\nx\nx\nx\nx\n");
  const auto capped = grep_ok(with_costly, "(x|a+)+$", false);
  ASSERT_EQ(capped.size(), 1000u);
  EXPECT_EQ(capped.back().path, paths[199]);
  EXPECT_EQ(capped.back().line, 5u);
}

TEST(GrepContent, MatchRecordKeysComeInOrder) {
  EXPECT_EQ(write_grep_matches({{"/a.md", 3, "t"}}).dump(), R"([{"path":"/a.md","line":3,"text":"t"}])");
}

TEST(LineMatcher, BlockSearchOnlyForPatternsThatStayInTheirLine) {
  // "(?<name>" is a named group, not a look-behind, and the regex "\\A" is an escaped backslash
  // followed by a plain "A".
  EXPECT_TRUE(block_search_is_exact("plain \\w+ (?<name>x) \\\\A"));
  for (const char* p : {"\\Afoo", "foo\\z", "foo\\Z", "\\Gx", "a\\Kb", "(?<=x)y", "(?<!x)y", "(*CR)a"}) {
    EXPECT_FALSE(block_search_is_exact(p)) << p;
  }
}

}  // namespace
}  // namespace kova::commands
