#pragma once
// Desktop entry files as the XDG launchers read them: value escaping, Exec quoting, the file text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::default_apps {

// A value of type string or localestring: backslash, newline, tab and CR escaped, a leading
// space written as \s so the reader does not trim it.
std::string escape_string_value(std::string_view value);

// One argument of an Exec line, before the string escaping: quoted when it holds a reserved
// character, with ", `, $ and \ escaped inside the quotes, and every % doubled.
std::string quote_exec_argument(std::string_view argument);

// The Exec value for `program` followed by a field code such as "%f" or "%u".
std::string exec_value(std::string_view program, std::string_view field_code);

struct DesktopEntry {
  std::string name;
  std::optional<std::string> comment;
  std::string exec;  // already an Exec value, see exec_value
  std::vector<std::string> mime_types;
  bool no_display = false;
};

std::string desktop_entry_text(const DesktopEntry& entry);

}  // namespace kova::default_apps
