/*
 * Checks UTF-8 handling on literal byte strings: validity and trimming from the commands
 * namespace, counting and cutting from kova::utf8. The tables are checked with EXPECT, so one
 * failing row does not hide the others.
 */
#include "crash/utf8_text.h"

#include <gtest/gtest.h>

#include "commands/common/utf8.h"

namespace kova::utf8 {
namespace {

TEST(Utf8Text, Validity) {
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // é € 😀
      {"\xF4\x8F\xBF\xBF", true},                        // U+10FFFF
      {"\xC0\x80", false},                               // overlong NUL
      {"\xE0\x80\xAF", false},                           // overlong "/"
      {"\xED\xA0\x80", false},                           // a surrogate
      {"\xF4\x90\x80\x80", false},                       // above U+10FFFF
      {"\xE2\x82", false},                               // cut short
      {"a\x80", false},                                  // stray continuation byte
      {"\xFF", false},
  };
  // Invalid bytes may not print as text, so the failure message shows them through PrintToString.
  for (const auto& c : cases) EXPECT_EQ(commands::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8Text, CharactersAndBoundaries) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it. The euro sign fills bytes 1 to 3, so 1 is a boundary, 2 is not, and b sits
  // at 4.
  const std::string_view text = "a\xE2\x82\xAC" "b";  // a€b
  EXPECT_EQ(character_count(text), 3u);
  EXPECT_TRUE(starts_character(text, 1));
  EXPECT_FALSE(starts_character(text, 2));
  EXPECT_TRUE(starts_character(text, text.size()));
  EXPECT_EQ(first_characters(text, 2), "a\xE2\x82\xAC");
  EXPECT_EQ(first_characters(text, 9), text);
  EXPECT_EQ(first_characters(text, 0), "");
}

// Inner white space stays, and text of white space alone becomes empty.
TEST(Utf8Text, TrimsUnicodeWhiteSpace) {
  const struct {
    std::string_view text, trimmed;
  } cases[] = {
      {" 1.4.9 ", "1.4.9"},
      {"\t\xE3\x80\x80" "1.4.9\xC2\xA0\n", "1.4.9"},  // ideographic space, no-break space
      {"\xE2\x80\x83", ""},                            // em space alone
      {"1 .4", "1 .4"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace kova::utf8
