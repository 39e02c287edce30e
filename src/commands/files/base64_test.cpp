/*
 * Pins the encoder's padding, the decoder's results and its exact messages with their offsets,
 * then runs the two against each other.
 */
#include "commands/files/base64.h"

#include <gtest/gtest.h>

namespace kova::commands {
namespace {

TEST(Base64, EncodesWithPadding) {
  // The last case gives its length because it ends in a zero byte; its text also reaches '/', the
  // last symbol of the alphabet.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
      {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text) << text;
}

TEST(Base64, DecodesCanonicalText) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"QQ==", "A"},
                                                       {"YWI=", "ab"},
                                                       {"YWJj", "abc"},
                                                       {"QUJDREVGR0g=", "ABCDEFGH"},
                                                       {"//4A", std::string("\xff\xfe\x00", 3)}};
  for (const auto& [text, bytes] : cases) {
    auto decoded = base64_decode(text);
    // The text after << is evaluated only when the check fails, so std::get<Base64Error> does not
    // throw on a good result.
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << text << ": " << std::get<Base64Error>(decoded).message;
    EXPECT_EQ(std::get<std::string>(decoded), bytes) << text;
  }
}

TEST(Base64, NamesTheFirstFaultWithTheDecodersWords) {
  // The order of the decoder's checks decides these messages. "QQ==\n" has 5 characters, so the
  // last one is examined and named, while "QUJD=" ends in '=' and gets the length message. "QU JD"
  // also has 5 but ends in a valid D, so its space goes unmentioned. "QUJDREVGQR==" has a body of
  // 8 characters, and its offset is 8 + 2 symbols - 1 = 9.
  const std::pair<std::string, std::string> cases[] = {
      {"QQ", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QQ==\n", "Invalid byte 10, offset 4."},
      {"Q", "Encoded text cannot have a 6-bit remainder."},
      {"QQ===", "Encoded text cannot have a 6-bit remainder."},
      {"QUJD=", "Encoded text cannot have a 6-bit remainder."},
      {"QUJD\n", "Invalid byte 10, offset 4."},
      {"Q===", "Invalid byte 61, offset 1."},
      {"QQ=A", "Invalid byte 61, offset 2."},
      {"QQ==QUJD", "Invalid byte 61, offset 2."},
      {"QQ======", "Invalid byte 61, offset 2."},
      {"QU JD", "Encoded text cannot have a 6-bit remainder."},
      {"QU JDRE", "Invalid byte 32, offset 2."},
      {"QUJDREVG QUJDRE", "Invalid byte 32, offset 8."},
      {"Q\x80==", "Invalid byte 128, offset 1."},
      {"QUJDREVGQR==", "Invalid last symbol 82, offset 9."},
      {"QUJDQR==", "Invalid last symbol 82, offset 5."},
      {"QUI", "Invalid padding"},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
  };
  for (const auto& [text, message] : cases) {
    auto decoded = base64_decode(text);
    ASSERT_TRUE(std::holds_alternative<Base64Error>(decoded)) << text;
    EXPECT_EQ(std::get<Base64Error>(decoded).message, message) << text;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    // 37 is odd, so i * 37 + 11 modulo 256 takes every byte value within 256 steps. Growing by one
    // byte per pass also covers all three remainders of a group.
    bytes.push_back(static_cast<char>(i * 37 + 11));
    auto decoded = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << i;
    ASSERT_EQ(std::get<std::string>(decoded), bytes) << i;
  }
}

}  // namespace
}  // namespace kova::commands
