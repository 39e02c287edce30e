/*
 * Picks a MIME type from the text after the last dot of a path, lowercased, by walking a fixed
 * table from its start. The returned views point at string literals, so they outlive the call.
 */
#include "content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> types{{
      {"avif", "image/avif"},     {"css", "text/css"},          {"gif", "image/gif"},         {"htm", "text/html"},
      {"html", "text/html"},      {"ico", "image/x-icon"},      {"jpeg", "image/jpeg"},       {"jpg", "image/jpeg"},
      {"js", "text/javascript"},  {"json", "application/json"}, {"map", "application/json"},  {"md", "text/markdown"},
      {"mjs", "text/javascript"}, {"mp3", "audio/mpeg"},        {"mp4", "video/mp4"},         {"ogg", "audio/ogg"},
      {"otf", "font/otf"},        {"pdf", "application/pdf"},   {"png", "image/png"},         {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},        {"txt", "text/plain"},        {"wasm", "application/wasm"}, {"webm", "video/webm"},
      {"webp", "image/webp"},     {"woff2", "font/woff2"},
  }};
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "/a.b/c" the dot is at 2 and the slash at
  // 4, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot + 1));
  // Taking the byte as unsigned char keeps values above 127 from reaching tolower as negative
  // numbers, which is undefined.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "woff") return "font/woff";
  for (const auto& [e, type] : types) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace shell
