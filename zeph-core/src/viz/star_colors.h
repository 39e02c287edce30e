// The colour legend of the star map: node kind -> colour.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace zeph {

inline constexpr std::string_view kFallbackStarColour = "#85C1E9";

// Parsed once per process from the built-in legend; members beginning with '_' are notes.
const std::unordered_map<std::string, std::string>& star_colors();

// The kind's colour, or the fallback for a kind without one.
const std::string& star_colour(std::string_view kind);

}  // namespace zeph
