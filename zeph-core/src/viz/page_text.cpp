/*
 * Builds and checks the text pieces that go into the star-map page. strip_template_comments and
 * fill_placeholders work on the template itself, the first by whole lines and the second by paired
 * marks. legend_html and script_safe_json produce fragments to insert, while is_css_colour and
 * escape_page_text guard text by accepting or rewriting it. The functions share no state and
 * return new values, so the caller decides the order. As fill_placeholders does not rescan
 * inserted values, a value has to be complete before it is passed in.
 */
#include "viz/page_text.h"

#include <fmt/format.h>

#include "text/utf8.h"
#include "viz/star_colors.h"

namespace zeph {

namespace {

// Steps by code point rather than by byte, so wide blanks such as U+3000 are skipped too. A line
// of blanks only gives an empty view.
std::string_view without_leading_space(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t next = pos;
    if (!kova::text::is_white_space(kova::text::next_code_point(line, next))) break;
    pos = next;
  }
  return line.substr(pos);
}

}  // namespace

std::string strip_template_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string_view closer;  // empty: outside a block comment
  // Tells "nothing kept yet" apart from "kept an empty line". Testing out.empty() instead would
  // lose the first break of "\nb".
  bool first = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string_view looked = without_leading_space(line);
    bool keep = false;
    if (!closer.empty()) {
      if (looked.find(closer) != std::string_view::npos) closer = {};
    } else if (looked.starts_with("//")) {
    } else if (looked.starts_with("/*")) {
      if (looked.substr(2).find("*/") == std::string_view::npos) closer = "*/";
    } else if (looked.starts_with("<!--")) {
      if (looked.substr(4).find("-->") == std::string_view::npos) closer = "-->";
    } else {
      keep = true;
    }
    if (keep) {
      // The break goes before each kept line but the first, so dropped lines leave no blank line:
      // "a\n// x\nb" gives "a\nb".
      if (!first) out.push_back('\n');
      out.append(line);
      first = false;
    }
    // Checked after the line is handled, because text ending in a break has one last empty line.
    // That line is what keeps the final break of "a\n".
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string fill_placeholders(std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
  constexpr std::string_view kMark = "@@";
  std::size_t total = text.size();
  // Counts each value once as a size estimate; a name used several times may still make the string
  // grow.
  for (const auto& [name, value] : values) total += value.size();
  std::string out;
  out.reserve(total);
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(kMark, pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(kMark, open + kMark.size());
    if (close == std::string_view::npos) break;
    // The map's transparent comparator (std::less<>) allows this lookup by string_view without
    // building a string.
    const auto value = values.find(text.substr(open + kMark.size(), close - open - kMark.size()));
    if (value == values.end()) {
      // Not a placeholder: keep the first mark and look again from the second.
      out.append(text.substr(pos, close - pos));
      // The second mark may open a real name. In "@@ no @@B@@" the name " no " is unknown, and the
      // search from its closing mark then finds B.
      pos = close;
      continue;
    }
    out.append(text.substr(pos, open - pos));
    out.append(value->second);
    pos = close + kMark.size();
  }
  // Copies what follows the last replacement, including a mark that has no partner.
  out.append(text.substr(pos));
  return out;
}

std::string legend_html(const std::vector<std::pair<std::string, std::size_t>>& legend) {
  std::string out = "<h4>Node Types <span class=\"legend-hint\">(click to filter)</span></h4>\n";
  for (const auto& [kind, count] : legend) {
    out += fmt::format(
        "<div class=\"legend-item\" data-kind=\"{0}\"><span class=\"dot\" style=\"background:{1}\"></span>{0} "
        "({2})</div>\n",
        kind, star_colour(kind), count);
  }
  return out;
}

std::string script_safe_json(const Json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  for (char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Leaves out quotes, semicolons, brackets and braces, and also parentheses, so a colour function
// cannot hold a nested call.
bool is_colour_argument_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '%' || c == '/' || c == ' ' ||
         c == '+' || c == '-';
}

}  // namespace

bool is_css_colour(std::string_view text) {
  // The empty check must come first, since front() below needs at least one character.
  if (text.empty() || text.size() > 100) return false;
  if (text.front() == '#') {
    const std::string_view digits = text.substr(1);
    const std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    for (char c : digits) {
      if (!is_hex_digit(c)) return false;
    }
    return true;
  }
  std::size_t name_end = 0;
  while (name_end < text.size() && is_ascii_letter(text[name_end])) ++name_end;
  if (name_end == 0) return false;
  // Any word made only of ASCII letters passes; it is not compared with a list of colour names.
  if (name_end == text.size()) return true;  // a colour name
  static constexpr std::string_view kFunctions[] = {"rgb", "rgba", "hsl",   "hsla",  "hwb",
                                                    "lab", "lch",  "oklab", "oklch", "color"};
  const std::string_view function = text.substr(0, name_end);
  bool known = false;
  for (std::string_view name : kFunctions) known = known || name == function;
  // name_end is below the size here, so the index is valid. Requiring both parentheses also means
  // at least two characters follow the name, which keeps the length in the loop below from
  // wrapping. The name comparison is case-sensitive.
  if (!known || text[name_end] != '(' || text.back() != ')') return false;
  for (char c : text.substr(name_end + 1, text.size() - name_end - 2)) {
    if (!is_colour_argument_char(c)) return false;
  }
  return true;
}

std::string escape_page_text(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    // Moves pos past the code point, so begin and pos delimit its source bytes.
    const char32_t cp = kova::text::next_code_point(text, pos);
    const bool unsafe = cp < 0x20 || cp == 0x7f || cp == '&' || cp == '<' || cp == '>' || cp == '"' || cp == '\'' ||
                        cp == '\\' || cp == '`' || cp == 0x2028 || cp == 0x2029;
    if (unsafe) {
      // Writes the decimal code, so a line break becomes "&#10;" and "<" becomes "&#60;".
      out += fmt::format("&#{};", static_cast<std::uint32_t>(cp));
    } else if (cp == 0xFFFD) {
      // Encodes the character afresh instead of copying the source bytes, so the output holds
      // proper UTF-8 whatever bytes were decoded to U+FFFD.
      kova::text::append_utf8(out, cp);
    } else {
      out.append(text.substr(begin, pos - begin));
    }
  }
  return out;
}

}  // namespace zeph
