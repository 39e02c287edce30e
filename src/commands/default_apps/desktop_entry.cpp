/*
 * Builds the text of a desktop entry in layers. A program path is first quoted as an Exec
 * argument, then joined to its field code, and the finished line is escaped as a string value.
 * desktop_entry_text escapes the other values itself but writes the Exec value as it comes,
 * because it has already been through those steps.
 */
#include "commands/default_apps/desktop_entry.h"

namespace kova::default_apps {
namespace {

// "%" is not listed: it is doubled with or without quotes and does not call for them.
bool is_reserved_in_exec(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '"':
    case '\'':
    case '\\':
    case '>':
    case '<':
    case '~':
    case '|':
    case '&':
    case ';':
    case '$':
    case '*':
    case '?':
    case '#':
    case '(':
    case ')':
    case '`': return true;
    default: return false;
  }
}

}  // namespace

std::string escape_string_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a space at index 0 is at risk of being trimmed, so " a b" becomes "\sa b".
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string quote_exec_argument(std::string_view argument) {
  // Without quotes an empty argument would vanish from the line.
  bool needs_quotes = argument.empty();
  for (char c : argument) needs_quotes = needs_quotes || is_reserved_in_exec(c);
  std::string out;
  if (needs_quotes) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
    } else if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (needs_quotes) out += '"';
  return out;
}

// The order matters: the reader undoes the string escaping first and the quoting second. For /a\b
// c, quoting gives "/a\\b c" and escaping then doubles both backslashes to four. The field code
// stays outside the quotes and its "%" single, so the launcher still expands it.
std::string exec_value(std::string_view program, std::string_view field_code) {
  std::string line = quote_exec_argument(program);
  line += ' ';
  line += field_code;
  return escape_string_value(line);
}

std::string desktop_entry_text(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + escape_string_value(entry.name) + "\n";
  if (entry.comment) text += "Comment=" + escape_string_value(*entry.comment) + "\n";
  // Escaping here again would double the backslashes exec_value has already written.
  text += "Exec=" + entry.exec + "\n";
  text += "Terminal=false\n";
  if (entry.no_display) text += "NoDisplay=true\n";
  if (!entry.mime_types.empty()) {
    text += "MimeType=";
    // The last type gets its ";" too, as in "text/markdown;text/x-mdx;".
    for (const auto& type : entry.mime_types) text += escape_string_value(type) + ";";
    text += "\n";
  }
  return text;
}

}  // namespace kova::default_apps
