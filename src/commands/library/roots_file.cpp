/*
 * Keeps the roots list in a JSON file beside the library file. Reading is all or nothing, and
 * writing replaces the file as a whole.
 */
#include "commands/library/roots_file.h"

#include <nlohmann/json.hpp>

#include "commands/files/file_commands.h"
#include "commands/files/file_writing.h"
#include "commands/library/json_text.h"
#include "json/limited_json.h"

namespace kova::library {

std::string roots_file_path(const std::string& library_file) { return library_file + ".roots.json"; }

std::optional<std::vector<std::string>> parse_roots_json(std::string_view text) {
  // A parse failure becomes JSON null, so the array test below catches it too.
  const auto value = parse_json_limited(text).value_or(nullptr);
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> roots;
  for (const auto& entry : value) {
    // One entry of another type rejects the whole list: ["a",1] gives nothing, whereas [] gives an
    // empty list.
    if (!entry.is_string()) return std::nullopt;
    roots.push_back(entry.get<std::string>());
  }
  return roots;
}

std::optional<std::vector<std::string>> read_roots_file(const std::string& library_file) {
  const commands::FileBytes file = commands::read_whole_file(roots_file_path(library_file));
  if (file.error) return std::nullopt;
  return parse_roots_json(file.bytes);
}

// An empty optional means the write succeeded.
std::optional<std::string> write_roots_file(const std::string& library_file, const std::vector<std::string>& roots) {
  return commands::replace_private_file(roots_file_path(library_file), compact_text(nlohmann::json(roots)));
}

}  // namespace kova::library
