#pragma once
// The legacy roots list "<library file>.roots.json": a JSON array of texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::library {

std::string roots_file_path(const std::string& library_file);

// Nothing when the text is not an array of texts.
std::optional<std::vector<std::string>> parse_roots_json(std::string_view text);

// Nothing when the file is missing, unreadable or malformed.
std::optional<std::vector<std::string>> read_roots_file(const std::string& library_file);

// Compact JSON, in the given order; returns the operating system's error text.
std::optional<std::string> write_roots_file(const std::string& library_file, const std::vector<std::string>& roots);

}  // namespace kova::library
