#pragma once
// Lexical path helpers of the "path" plugin ("/" separated; nothing touches the disk).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::plugins {

// "." and ".." folded, repeated "/" merged, no trailing "/"; "" becomes ".".
std::string normalize_path(std::string_view path);
// Joined with "/" and normalised; an empty list gives ".".
std::string join_paths(const std::vector<std::string>& parts);
// From `cwd`; a later absolute part starts over.
std::string resolve_paths(const std::string& cwd, const std::vector<std::string>& parts);
// nullopt when the path has no parent ("/" or a single relative name has "." as parent).
std::optional<std::string> parent_path(std::string_view path);
std::string base_name(std::string_view path);
// Without the dot; nullopt when the last part has none (a leading dot does not count).
std::optional<std::string> extension(std::string_view path);

}  // namespace shell::plugins
