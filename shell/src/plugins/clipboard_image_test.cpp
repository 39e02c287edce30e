/*
 * Checks the packing of small pictures by exact bytes, and the refusals by changing one valid 2 x
 * 2 RGBA call a little at a time.
 */
#include "plugins/clipboard_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace shell::plugins {
namespace {

TEST(ClipboardImage, DropsRowPaddingAndAddsOpaqueAlpha) {
  // 2 x 2 RGB with a rowstride of 8 (2 bytes of padding); the last row has none.
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12};
  const auto out = packed_rgba(rgb.data(), rgb.size(), 2, 2, 8, 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, std::string({1, 2, 3, '\xff', 4, 5, 6, '\xff', 7, 8, 9, '\xff', 10, 11, 12, '\xff'}));
}

TEST(ClipboardImage, KeepsAlpha) {
  const std::vector<std::uint8_t> rgba = {9, 8, 7, 0, 1, 2, 3, 128};
  // Built from a list, the expected string keeps its zero alpha byte instead of ending there.
  EXPECT_EQ(packed_rgba(rgba.data(), rgba.size(), 2, 1, 8, 4), std::string({9, 8, 7, 0, 1, 2, 3, '\x80'}));
}

TEST(ClipboardImage, RefusesEmptyOrShortPictures) {
  const std::vector<std::uint8_t> bytes(16, 0);
  EXPECT_FALSE(packed_rgba(bytes.data(), bytes.size(), 0, 2, 8, 4));
  EXPECT_FALSE(packed_rgba(bytes.data(), bytes.size(), 2, 0, 8, 4));
  EXPECT_FALSE(packed_rgba(bytes.data(), bytes.size(), 2, 2, 8, 2));
  // One byte short: two rows of 8 need 16.
  EXPECT_FALSE(packed_rgba(bytes.data(), 15, 2, 2, 8, 4));
  // A rowstride of 4 cannot hold two pixels of 4 bytes.
  EXPECT_FALSE(packed_rgba(bytes.data(), bytes.size(), 2, 2, 4, 4));
  EXPECT_FALSE(packed_rgba(nullptr, 0, 1, 1, 4, 4));
  // The same buffer with fitting sizes passes, so the refusals above come from the changed values.
  EXPECT_TRUE(packed_rgba(bytes.data(), bytes.size(), 2, 2, 8, 4));
}

}  // namespace
}  // namespace shell::plugins
