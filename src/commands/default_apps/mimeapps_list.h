#pragma once
// Edits of a mimeapps.list text that touch only the entries of the given types and keep every
// other line, comment and group as it was.

#include <string>
#include <string_view>
#include <vector>

namespace kova::default_apps {

struct Association {
  std::string mime_type;
  std::string desktop_id;
};

// Puts each association's desktop id first in its type's [Default Applications] list (earlier
// choices stay behind it as fall-backs) and takes it out of the type's [Removed Associations],
// since a removed application cannot be the default.
std::string with_default_applications(std::string_view list_text, const std::vector<Association>& associations);

// Drops the [Default Applications] entries of these types.
std::string without_default_applications(std::string_view list_text, const std::vector<std::string>& mime_types);

}  // namespace kova::default_apps
