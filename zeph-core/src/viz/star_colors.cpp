/*
 * Turns the built-in legend text into a lookup table and answers colour queries from it. The first
 * call to star_colors parses the text, and later calls share that result; star_colour falls back
 * to a fixed colour.
 */
#include "viz/star_colors.h"

#include <stdexcept>

#include "base/json_text.h"
#include "viz/embedded_assets.h"

namespace zeph {

namespace {

std::unordered_map<std::string, std::string> parse_legend(std::string_view text) {
  const Json legend = Json::parse(text, nullptr, false);
  // Both can only fail with a broken build.
  if (legend.is_discarded()) throw std::logic_error("star_colors.json is valid JSON");
  if (!legend.is_object()) throw std::logic_error("star_colors.json is an object");
  std::unordered_map<std::string, std::string> colours;
  for (const auto& [kind, colour] : legend.items()) {
    // Members whose value is not a string are skipped as well, so their kinds get the fallback
    // colour.
    if (!kind.starts_with('_') && colour.is_string()) colours.emplace(kind, colour.get<std::string>());
  }
  return colours;
}

}  // namespace

const std::unordered_map<std::string, std::string>& star_colors() {
  // Initialisation of a local static is thread-safe in C++, so concurrent first callers still
  // parse only once.
  static const auto colours = parse_legend(star_colors_text());
  return colours;
}

const std::string& star_colour(std::string_view kind) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string fallback(kFallbackStarColour);
  const auto& colours = star_colors();
  const auto found = colours.find(std::string(kind));
  return found != colours.end() ? found->second : fallback;
}

}  // namespace zeph
