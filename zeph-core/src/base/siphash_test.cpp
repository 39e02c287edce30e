#include "base/siphash.h"

#include <string>

#include <gtest/gtest.h>

namespace zeph {
namespace {

// The published SipHash-2-4 vectors (key 00..0f, message 00..len-1) check the shared rounds.
TEST(ZephSipHash, MatchesThePublishedSipHash24Vectors) {
  std::string message;
  for (int i = 0; i < 15; ++i) message.push_back(static_cast<char>(i));
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash("", k0, k1, 2, 4), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(message, k0, k1, 2, 4), 0xa129ca6149be45e5ULL);
  EXPECT_NE(siphash13("abc"), siphash13("abd"));
}

}  // namespace
}  // namespace zeph
