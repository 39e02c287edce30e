#include "base/unicode.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

TEST(ZephUnicode, LowerCasingIsFullAndContextual) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"Tag-Machine", "tag-machine"},
      {"ÄÖÜ", "äöü"},
      {"ΟΔΟΣ", "οδος"},  // final sigma at the end of the word
      {"ΣΑ", "σα"},      // a sigma that does not end a word
      {"İ", "i\u0307"},  // full mapping: two scalar values
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.input), c.expected) << c.input;
  EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "\u03BF\u03B4\u03BF\u03C2");
}

TEST(ZephUnicode, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode("\u00A0\u3000 a b\t\r\n"), "a b");
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("\u200Bx"), "\u200Bx");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode_end(" a "), " a");
}

TEST(ZephUnicode, ValidityRejectsOverlongsSurrogatesAndTruncation) {
  EXPECT_TRUE(is_valid_utf8("plain é 中 😀"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_EQ(to_valid_utf8_lossy("a\xFF" "b"), "a\uFFFD" "b");
}

TEST(ZephUnicode, CharacterCountsAreScalarValues) {
  EXPECT_EQ(count_chars("aé中😀"), 4u);
  EXPECT_EQ(first_chars("aé中😀", 2), "aé");
  EXPECT_EQ(first_chars("ab", 5), "ab");
}

}  // namespace
}  // namespace zeph
