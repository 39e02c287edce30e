// The star map's built-in texts: the page template, the drawing library and the colour legend.
#pragma once

#include <string_view>

namespace zeph {

std::string_view starmap_template();
// Sets window.__ZEPH_VIZ_VENDOR__ = {THREE, ForceGraph3D}.
std::string_view starmap_vendor_script();
std::string_view star_colors_text();

}  // namespace zeph
