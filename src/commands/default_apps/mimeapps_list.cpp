/*
 * Edits the text of a mimeapps.list as a sequence of lines. parse labels each line with its group
 * and, where it has one, its key and value; the edits replace, insert or erase single lines; join
 * writes the sequence back. Lines that no edit touches keep their original text, which is how
 * comments, spacing and foreign groups survive.
 */
#include "commands/default_apps/mimeapps_list.h"

#include <algorithm>
#include <optional>

namespace kova::default_apps {
namespace {

constexpr std::string_view default_group = "Default Applications";
constexpr std::string_view removed_group = "Removed Associations";

// A carriage return is trimmed at the end only, so a header from a CRLF file still ends in "]"
// when parse looks at it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, independent of the locale. Types of different length compare as
// unequal.
bool same_type(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// One line of the file; `group` is the group it belongs to, `key` is set for key lines.
struct Line {
  std::string text;  // without its '\n'
  std::string group;
  std::optional<std::string> key;
  std::string value;
  bool crlf = false;
  bool header = false;
};

// A line takes the group of the last header above it, and a header takes its own. Lines before the
// first header have an empty group name, so they do not match either of the groups edited here.
std::vector<Line> parse(std::string_view text) {
  std::vector<Line> lines;
  std::string group;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The text keeps its carriage return; the flag lets key_line put one back when the line is
    // rebuilt.
    Line line{std::string(raw), group, std::nullopt, {}, !raw.empty() && raw.back() == '\r', false};
    std::string_view body = trim(raw);
    if (body.size() >= 2 && body.front() == '[' && body.back() == ']') {
      group = std::string(body.substr(1, body.size() - 2));
      line.group = group;
      line.header = true;
    } else if (!body.empty() && body.front() != '#') {
      std::size_t eq = body.find('=');
      // A line without "=" gets no key: it is kept in place but is_entry does not match it.
      if (eq != std::string_view::npos) {
        line.key = std::string(trim(body.substr(0, eq)));
        line.value = std::string(trim(body.substr(eq + 1)));
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The last line gets a line break even if the input had none.
std::string join(const std::vector<Line>& lines) {
  std::string out;
  for (const auto& line : lines) out += line.text + "\n";
  return out;
}

// Items of a list value; "\;" is an escaped separator and stays inside its item.
std::vector<std::string> split_list(std::string_view value) {
  std::vector<std::string> items;
  std::string item;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The backslash and the character after it are copied as a pair, so "a\;b;c" gives "a\;b" and
    // "c". A backslash at the very end has no partner and is taken as an ordinary character.
    if (value[i] == '\\' && i + 1 < value.size()) {
      item += value[i];
      item += value[++i];
    } else if (value[i] == ';') {
      // Blank items are dropped: "a;;b;" gives just "a" and "b".
      if (!trim(item).empty()) items.emplace_back(trim(item));
      item.clear();
    } else {
      item += value[i];
    }
  }
  if (!trim(item).empty()) items.emplace_back(trim(item));
  return items;
}

// Sets text and value from the same items, so a later edit that reads the value sees what join
// will write.
Line key_line(const std::string& group, const std::string& key, const std::vector<std::string>& items, bool crlf) {
  std::string value;
  for (const auto& item : items) value += item + ";";
  Line line{key + "=" + value + (crlf ? "\r" : ""), group, key, value, crlf, false};
  return line;
}

bool is_entry(const Line& line, std::string_view group, std::string_view type) {
  return line.key && line.group == group && same_type(*line.key, type);
}

// Gathers the items of all lines for the type behind our id, then writes them as one line. With
// our id "x", the list "a;x;b" becomes "x;a;b;".
void put_first(std::vector<Line>& lines, const Association& association) {
  // Our id is in the list from the start, so the search below skips it wherever the file already
  // names it.
  std::vector<std::string> items{association.desktop_id};
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < lines.size();) {
    if (!is_entry(lines[i], default_group, association.mime_type)) {
      ++i;
      continue;
    }
    for (auto& item : split_list(lines[i].value)) {
      if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
    }
    if (!first) {
      // Lines erased later all lie behind this index, so it stays valid.
      first = i++;
    } else {
      // A repeated key would leave the reader to pick one of the two.
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (first) {
    // Keeps the file's own spelling of the key, such as Text/Markdown, and its line ending.
    lines[*first] = key_line(std::string(default_group), *lines[*first].key, items, lines[*first].crlf);
    return;
  }
  auto header =
      std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.header && l.group == default_group; });
  Line entry = key_line(std::string(default_group), association.mime_type, items, false);
  if (header == lines.end()) {
    // An empty line separates the new group from what precedes it, unless the text is empty or
    // already ends in a blank line.
    if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back(Line{});
    lines.push_back(Line{"[" + std::string(default_group) + "]", std::string(default_group), {}, {}, false, true});
    lines.push_back(std::move(entry));
    return;
  }
  // After the group's last key line, so trailing blank lines and comments stay where they were.
  auto insert_at = header + 1;
  // Stops at the next header. In a group without keys the position stays directly below the
  // header.
  for (auto it = header + 1; it != lines.end() && !it->header; ++it) {
    if (it->key) insert_at = it + 1;
  }
  lines.insert(insert_at, std::move(entry));
}

void take_out_of_removed(std::vector<Line>& lines, const Association& association) {
  for (std::size_t i = 0; i < lines.size();) {
    if (!is_entry(lines[i], removed_group, association.mime_type)) {
      ++i;
      continue;
    }
    auto items = split_list(lines[i].value);
    auto kept = std::remove(items.begin(), items.end(), association.desktop_id);
    // Our id is not in this list, so the line is left exactly as it was instead of being rebuilt
    // in another layout.
    if (kept == items.end()) {
      ++i;
      continue;
    }
    items.erase(kept, items.end());
    // When ours was the only item, the whole line goes rather than staying as a key with an empty
    // list.
    if (items.empty()) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      lines[i] = key_line(std::string(removed_group), *lines[i].key, items, lines[i].crlf);
      ++i;
    }
  }
}

}  // namespace

// The associations are applied one after another to the same lines, so a second new key lands
// below the first.
std::string with_default_applications(std::string_view list_text, const std::vector<Association>& associations) {
  auto lines = parse(list_text);
  for (const auto& association : associations) {
    put_first(lines, association);
    take_out_of_removed(lines, association);
  }
  return join(lines);
}

std::string without_default_applications(std::string_view list_text, const std::vector<std::string>& mime_types) {
  auto lines = parse(list_text);
  const auto removed = std::erase_if(lines, [&](const Line& line) {
    return std::any_of(mime_types.begin(), mime_types.end(),
                       [&](const std::string& type) { return is_entry(line, default_group, type); });
  });
  // With nothing dropped the input is returned as it came, because join would add a missing final
  // line break and so change the text.
  return removed == 0 ? std::string(list_text) : join(lines);
}

}  // namespace kova::default_apps
