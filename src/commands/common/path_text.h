#pragma once
// Path texts as the commands handle them: "/" separates components, the caller's
// spelling is kept wherever a reply echoes it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::commands {

// `dir` joined with `name`; a "/" is inserted unless `dir` is empty or already ends with one.
std::string join_path(std::string_view dir, std::string_view name);

// The parent part of a path, as a path library gives it: nothing for "/" or "",
// "" for a bare name ("a.md"), "/" for "/a.md"; trailing separators are not components.
std::optional<std::string> parent_part(std::string_view path);

// The last component, or "" when there is none.
std::string_view last_component(std::string_view path);

// Components for comparison: "/" for an absolute start, then each name; empty and "." parts dropped.
std::vector<std::string_view> path_components(std::string_view path);

// True when the components of `base` are the first components of `path` (equal counts too).
bool path_starts_with(std::string_view path, std::string_view base);

}  // namespace kova::commands
