/*
 * Checks the UTF-8 functions mostly through tables of byte strings and expected results, written
 * as hex escapes so that ill-formed input can be spelled exactly. Repair, stepwise decoding and
 * encoding are tested against the same rule: one U+FFFD for each maximal subpart, and no surrogate
 * ever written. The later tests cover character boundaries, trimming, lower-casing and character
 * classes.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace kova::text {
namespace {

// Lets a failure message show raw bytes through GoogleTest's string printer, which escapes
// unprintable ones.
std::string printable(std::string_view bytes) { return ::testing::PrintToString(std::string(bytes)); }

TEST(Utf8, ValidityAndRepair) {
  const struct {
    std::string_view bytes;
    // The number of EF BF BD groups is the number of maximal subparts: F0 9F 98 is a valid start
    // cut short and gives one, while in ED A0 80 the second byte is already out of range, so each
    // byte gives its own.
    std::string_view repaired;  // equal to `bytes` when they are valid
  } cases[] = {
      {"", ""},
      {"plain ascii text, long enough for the word loop", "plain ascii text, long enough for the word loop"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // é € 😀
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                                              // U+10FFFF
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a\x80", "a\xEF\xBF\xBD"},                                                // stray continuation byte
      {"\xC3", "\xEF\xBF\xBD"},                                                  // cut short
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                                          // one maximal subpart
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong NUL
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    // Validity is derived from the table: a row is valid exactly when repair leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.repaired) << printable(c.bytes);
    EXPECT_EQ(lossy_utf8(c.bytes), c.repaired) << printable(c.bytes);
    // Lower-casing must treat ill-formed input just as it treats the repaired text.
    EXPECT_EQ(unicode_lower(c.bytes), unicode_lower(c.repaired)) << printable(c.bytes);
  }
}

TEST(Utf8, DecodingStepsOverMaximalSubparts) {
  const std::string_view text =
      "a\xF0\x9F\x98"
      "\xE2\x82\xAC\xFF";  // a, cut 😀, €, stray byte
  std::size_t pos = 0;
  std::u32string seen;
  while (pos < text.size()) seen.push_back(next_code_point(text, pos));
  // `pos` moves 0, 1, 4, 7, 8: the cut sequence ends where E2 appears, and that byte must start
  // the next character rather than be swallowed.
  EXPECT_EQ(seen, (std::u32string{U'a', kReplacement, U'\u20AC', kReplacement}));
  EXPECT_EQ(pos, text.size());
}

// Surrogates are not scalar values: an encoder that wrote them as three bytes made text
// that every validity check here rejects.
TEST(Utf8, EncodesScalarValuesOnly) {
  const struct {
    char32_t code_point;
    std::string_view bytes;
  } cases[] = {
      {U'A', "A"},
      {0x7FF, "\xDF\xBF"},
      {0xE9, "\xC3\xA9"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // lone high surrogate
      {0xDBFF, "\xEF\xBF\xBD"},
      {0xDC00, "\xEF\xBF\xBD"},  // lone low surrogate
      {0xDFFF, "\xEF\xBF\xBD"},
      {0xE000, "\xEE\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_utf8(out, c.code_point);
    // The cast prints the number in hex; C++20 deletes the stream operator for char32_t on narrow
    // streams.
    EXPECT_EQ(out, c.bytes) << std::hex << static_cast<std::uint32_t>(c.code_point);
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(Utf8, CharactersAndBoundaries) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xAC
  // escape.
  const std::string_view text =
      "a\xE2\x82\xAC"
      "b";  // a€b
  EXPECT_EQ(character_count(text), 3u);
  EXPECT_EQ(character_count("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), 4u);
  EXPECT_TRUE(starts_character(text, 1));
  // Offset 2 is the byte 82 inside €, which spans offsets 1 to 3.
  EXPECT_FALSE(starts_character(text, 2));
  EXPECT_TRUE(starts_character(text, text.size()));
  EXPECT_EQ(first_characters(text, 2), "a\xE2\x82\xAC");
  // A count beyond the three characters gives the whole text.
  EXPECT_EQ(first_characters(text, 9), text);
  EXPECT_EQ(first_characters(text, 0), "");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const struct {
    // The last field keeps leading white space, which shows that the trailing trim leaves the
    // front alone.
    std::string_view text, trimmed, trailing_trimmed;
  } cases[] = {
      {" 1.4.9 ", "1.4.9", " 1.4.9"},
      {"\t\xE3\x80\x80"
       "1.4.9\xC2\xA0\n",
       "1.4.9",
       "\t\xE3\x80\x80"
       "1.4.9"},                    // ideographic, no-break space
      {"x\xE2\x80\xA8", "x", "x"},  // line separator
      {"\xE2\x80\x83", "", ""},     // em space alone
      {" \n ", "", ""},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B",
       "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not
      {"1 .4", "1 .4", "1 .4"},
      {"x \xA0", "x \xA0", "x \xA0"},  // a stray byte is not the no-break space
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << printable(c.text);
    EXPECT_EQ(trim_trailing_white_space(c.text), c.trailing_trimmed) << printable(c.text);
  }
}

// Covers both paths: pure ASCII rows are lowered without ICU, the others through its case map.
// Capital sigma becomes U+03C2 at the end of a word and U+03C3 elsewhere, so a mapping of single
// characters without context would fail the ΟΔΟΣ row.
TEST(Utf8, LowerCasesFullyWithFinalSigma) {
  const struct {
    std::string_view text, lower;
  } cases[] = {
      {"README.MD", "readme.md"},
      {"Tag-Machine", "tag-machine"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                                // Été
      {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},                  // ÄÖÜ
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},                                  // ΣΟ: not final
      {"\xC4\xB0", "i\xCC\x87"},                                                 // İ: two scalar values
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << printable(c.text);
  // The bytes of É, C3 89, are outside A-Z, so the ASCII version must leave them.
  EXPECT_EQ(ascii_lower("Content-Type: UTF-8 \xC3\x89"), "content-type: utf-8 \xC3\x89");  // É stays
}

TEST(Utf8, AlphanumericInAnyScript) {
  // Beyond Latin letters these include a Chinese ideograph, an Arabic-Indic digit (U+0663) and a
  // Roman numeral character (U+2167), so a test limited to ASCII or to decimal digits would fail.
  for (char32_t c : {U'a', U'Z', U'7', U'\u00E9', U'\u4E2D', U'\u0663', U'\u2167'}) EXPECT_TRUE(is_alphanumeric(c));
  // The underscore is refused although many identifier rules accept it; the dash and the emoji are
  // punctuation and a symbol.
  for (char32_t c : {U' ', U'-', U'_', U'\u2014', U'\U0001F600'}) EXPECT_FALSE(is_alphanumeric(c));
}

}  // namespace
}  // namespace kova::text
