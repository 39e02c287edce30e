/*
 * Checks the UTF-8 helpers against literal byte strings: validation together with repair, trimming
 * of Unicode white space, and lower-casing. A group of path helper checks follows at the end.
 */
#include "commands/common/utf8.h"

#include <gtest/gtest.h>

#include "commands/common/path_text.h"

namespace kova::commands {
namespace {

TEST(Utf8, ChecksAndRepairsIllFormedBytes) {
  EXPECT_TRUE(is_valid_utf8("plain ascii text, long enough for the word loop"));
  // Well-formed characters of two, three and four bytes in a row.
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  // Pairs of input and repaired text. The literals are split before "b" because a hex escape would
  // otherwise take that letter as a further digit. In the last pair C0 can never lead and AF
  // cannot stand alone, so each is replaced.
  const std::pair<std::string, std::string> bad[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three faults
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                            // one maximal subpart
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : bad) {
    EXPECT_FALSE(is_valid_utf8(in));
    EXPECT_EQ(lossy_utf8(in), out);
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_trailing_white_space("  text \t\r\n"), "  text");
  // Three kinds of space, of two, three and three bytes, so the trim must step back by whole
  // characters.
  EXPECT_EQ(trim_trailing_white_space("x\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"), "x");
  EXPECT_EQ(trim_trailing_white_space("x\xE2\x80\x8B"), "x\xE2\x80\x8B");  // zero-width space is not White_Space
  EXPECT_EQ(trim_white_space("  /notes\n"), "/notes");
  // Text of nothing but white space ends empty.
  EXPECT_EQ(trim_white_space(" \n "), "");
}

TEST(Utf8, LowerCasesFullyWithFinalSigma) {
  // Takes the ASCII path; the cases below go through ICU.
  EXPECT_EQ(unicode_lower("README.MD"), "readme.md");
  EXPECT_EQ(unicode_lower("\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");                  // Été
  // The same capital sigma gets its final form at the end of a word and the ordinary one at the
  // start, so the mapping depends on context.
  EXPECT_EQ(unicode_lower("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");                    // ΟΣ -> ος
  EXPECT_EQ(unicode_lower("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");                    // ΣΟ -> σο
  // One character of two bytes becomes two characters of three bytes in all, so the result can be
  // longer than the input.
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");                                    // İ -> i + dot
}

TEST(PathText, JoinsSplitsAndComparesComponents) {
  EXPECT_EQ(join_path("/notes", "a.md"), "/notes/a.md");
  EXPECT_EQ(join_path("/notes/", "a.md"), "/notes/a.md");
  // The root and "no folder given" are different answers: "/" for "/a.md", an empty text for
  // "a.md".
  EXPECT_EQ(parent_part("/a/b.md"), "/a");
  EXPECT_EQ(parent_part("/a.md"), "/");
  EXPECT_EQ(parent_part("a.md"), "");
  EXPECT_EQ(parent_part("/a/b/"), "/a");
  EXPECT_EQ(parent_part("/"), std::nullopt);
  EXPECT_EQ(last_component("/a/b/"), "b");
  EXPECT_TRUE(path_starts_with("/lib/a.md", "/lib"));
  EXPECT_TRUE(path_starts_with("/lib", "/lib/"));
  EXPECT_TRUE(path_starts_with("/lib//./x", "/lib"));
  EXPECT_FALSE(path_starts_with("/library/a.md", "/lib"));
  EXPECT_FALSE(path_starts_with("lib/a.md", "/lib"));
}

}  // namespace
}  // namespace kova::commands
