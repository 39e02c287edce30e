/*
 * Passes sample log text through the redaction and compares the whole result, so text that must
 * survive is checked along with what must go. The first groups take one kind of match each; the
 * later ones cover placeholder characters already in the input, long or invalid text, and
 * concurrent calls.
 */
#include "crash/redaction.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kova {
namespace {

const std::string kOpen = "\xEE\x80\x80";   // U+E000
const std::string kClose = "\xEE\x80\x81";  // U+E001

// Builds the same form that redaction uses internally for a source location it has set aside, so
// that tests can plant it in the input.
std::string token(int number) { return kOpen + std::to_string(number) + kClose; }

struct Case {
  std::string text, redacted;
};

void expect_redacted(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(redact_log_text(c.text), c.redacted) << c.text;
}

// A space does not end such a path, so "Jane Doe" goes with it; a colon, quote, closing bracket or
// line end does. "3:\" has no letter before the colon, and the last "C:" has no backslash.
TEST(Redaction, DriveLetterPaths) {
  expect_redacted({
      {"open C:\\Users\\Jane Doe\\notes\\a.md: access denied", "open <path>: access denied"},
      {"saved C:\\Users\\jane\\x.md\nnext line", "saved <path>\nnext line"},
      {"see \"D:\\notes\\a.md\" here", "see \"<path>\" here"},
      {"ratio 3:\\ kept? C:", "ratio 3:\\ kept? C:"},
  });
}

// A path needs at least two segments of 1 to 80 characters each. With 100 letters in the second
// segment, 80 are taken and 20 stay in the text.
TEST(Redaction, SlashPaths) {
  expect_redacted({
      {"read /home/jane/notes/a.md: failed", "read <path>: failed"},
      {"read /home/jane/My Notes/a.md", "read <path>"},  // a segment runs on through spaces
      {"cd /tmp", "cd /tmp"},                            // one segment is not a path
      {"cd /tmp: done", "cd /tmp: done"},
      {"(/home/jane/a.md)", "(<path>)"},
      {"/a/" + std::string(100, 'b') + " end", "<path>" + std::string(20, 'b') + " end"},
      {"line/one\n/two", "line/one\n/two"},
  });
}

// Links end at a space, unlike paths. They are replaced before slash paths, whose pattern would
// otherwise take "/root1/notes/a.md now" and swallow the last word.
TEST(Redaction, PortableLinks) {
  expect_redacted({
      {"open zeph://root1/notes/a.md now", "open zeph://<redacted> now"},
      {"[zeph://r1/a b.md]", "[zeph://<redacted> b.md]"},
      {"(zeph://r1/x.md) 'zeph://r2' \"zeph://r3/y\"", "(zeph://<redacted>) 'zeph://<redacted>' \"zeph://<redacted>\""},
      {"zeph://", "zeph://"},
  });
}

TEST(Redaction, EmailAddresses) {
  expect_redacted({
      {"mail jane.doe+kova@example.co.uk now", "mail <email> now"},
      {"from a_b-c@mail-host.org.", "from <email>."},
      {"user@localhost stays", "user@localhost stays"},
      {"a@b.c stays", "a@b.c stays"},
      {"x@@y.com", "x@@y.com"},
      {"a@b.com.x@c.org", "<email><email>"},
  });
}

// A location takes at most two numbers, so the ":56" in "a.cpp:12:34:56" is ordinary text that
// stays. The extension must stand directly before the colon, which is why "a.cpp.bak:3" is treated
// as a path and keeps its ":3".
TEST(Redaction, SourceLocationsAreKeptShortened) {
  expect_redacted({
      {"PANIC at src/lib/dispatch.cpp:12:5: boom", "PANIC at src/lib/dispatch.cpp:12:5: boom"},
      {"   3: /home/jane/dev/kova/src/lib/dispatch.cpp:120:7 in run", "   3: src/lib/dispatch.cpp:120:7 in run"},
      {"at /home/jane/dev/zeph-core/src/ops/a.hpp:9", "at zeph-core/src/ops/a.hpp:9"},
      {"at /usr/include/c++/12/bits/stl_vector.h:1123:3", "at c++/12/bits/stl_vector.h:1123:3"},
      {"at C:\\Users\\jane\\kova\\src\\x.cc:4:2 end", "at src/x.cc:4:2 end"},
      {"(see /home/jane/kova/src/x.cpp:1)", "(see src/x.cpp:1)"},
      {"at zeph-core/src/ops/a.cpp:3:1 and shell/src/app.cpp:7",
       "at zeph-core/src/ops/a.cpp:3:1 and shell/src/app.cpp:7"},
      {"a.cpp:12:34:56", "a.cpp:12:34:56"},
      // the location starts after a space in a folder name; the folder before it is a path
      // that runs on into the location and takes it along
      {"at /home/jane/My Projects/kova/src/main.cpp:10:2", "at <path>"},
      {"at C:\\My Projects\\src\\main.cpp:10:2", "at <path>"},
      // no line number, or another extension: only a path
      {"at /home/jane/kova/src/main.cpp here", "at <path>"},
      {"at /home/jane/a.cpp.bak:3", "at <path>:3"},
      {"at /home/jane/notes/a.md:3", "at <path>:3"},
  });
}

// A planted number below the count of locations found is replaced by that location, so 0 becomes
// "a.cpp:1". Other numbers vanish, and the very long one is given up as soon as it reaches the
// count, before it could overflow.
TEST(Redaction, PlaceholderTokensInTheText) {
  expect_redacted({
      {"a.cpp:1 x " + token(0) + " y " + token(5), "a.cpp:1 x a.cpp:1 y "},
      {"no locations " + token(0), "no locations "},
      {token(615) + kOpen + "99999999999999999999999" + kClose, ""},
      {kOpen + "\xD9\xA0" + kClose + " b.cpp:2", " b.cpp:2"},  // an Arabic-Indic zero is no number
      {kOpen + "x" + kClose, kOpen + "x" + kClose},            // not a token
  });
}

TEST(Redaction, TextWithoutMatchesIsUnchanged) {
  const std::string unbroken(20000, 'a');
  // All the pieces and the final "x.cpp:1" form a single location; it has no slash to shorten at,
  // so it is set aside and put back as it was.
  const std::string colons = [] {
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "a.b:";
    return text;
  }();
  const std::string many_segments = [] {
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "/ab";
    return text;
  }();
  expect_redacted({
      {"", ""},
      {"plain text \xE2\x82\xAC 12:30", "plain text \xE2\x82\xAC 12:30"},
      {unbroken, unbroken},
      {colons + "x.cpp:1", colons + "x.cpp:1"},
      {many_segments + " end", "<path>"},
      {"bad \xFF utf-8 /home/jane/a.md", "bad \xFF utf-8 <path>"},
  });
}

TEST(Redaction, SafeFromManyThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized later, so each thread can write to its own
  // element without a lock.
  std::vector<std::string> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { results[i] = redact_log_text("x /home/jane/src/a.cpp:1 jane@example.org"); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "x src/a.cpp:1 <email>");
}

}  // namespace
}  // namespace kova
