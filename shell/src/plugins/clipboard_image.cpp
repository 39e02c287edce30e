/*
 * Checks a picture's sizes against the bytes at hand, then copies it pixel by pixel into a tight
 * RGBA string.
 */
#include "plugins/clipboard_image.h"

namespace shell::plugins {

std::optional<std::string> packed_rgba(const std::uint8_t* pixels, std::size_t available, int width, int height,
                                       int rowstride, int channels) {
  // Height must be positive before the unsigned h - 1 below, which would wrap at 0.
  if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return std::nullopt;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const auto c = static_cast<std::size_t>(channels);
  if (rowstride < 0 || static_cast<std::size_t>(rowstride) < w * c) return std::nullopt;
  // The last row of a pixel buffer need not carry its padding.
  const std::size_t needed = (h - 1) * static_cast<std::size_t>(rowstride) + w * c;
  // For 2 x 2 RGB with a rowstride of 8, needed is 1 * 8 + 2 * 3 = 14 bytes, not 16.
  if (available < needed) return std::nullopt;
  std::string out;
  out.reserve(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels + y * static_cast<std::size_t>(rowstride);
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * c;
      out.push_back(static_cast<char>(p[0]));
      out.push_back(static_cast<char>(p[1]));
      out.push_back(static_cast<char>(p[2]));
      out.push_back(static_cast<char>(c == 4 ? p[3] : 255));
    }
  }
  return out;
}

}  // namespace shell::plugins
