#pragma once
// Clipboard pictures as the front end takes them: 8-bit RGBA, rows top to
// bottom, without the padding a pixel buffer may carry at the end of its rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace shell::plugins {

// Packs rows of `channels` (3 or 4) bytes per pixel into RGBA; a picture without alpha
// becomes opaque. Nothing when the sizes are empty, the channels unknown or the bytes too few.
std::optional<std::string> packed_rgba(const std::uint8_t* pixels, std::size_t available, int width, int height,
                                       int rowstride, int channels);

}  // namespace shell::plugins
