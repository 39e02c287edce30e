// Building the star-map page text from its template.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"

namespace zeph {

// Drops every line that is only a comment (//, /* */, <!-- -->), and the lines of a block
// comment; a comment after code on the same line stays.
std::string strip_template_comments(std::string_view text);

// Replaces every "@@NAME@@" of the template whose NAME is a key of `values`; the inserted texts
// are not searched again.
std::string fill_placeholders(std::string_view text, const std::map<std::string, std::string, std::less<>>& values);

// The legend heading and one row per (kind, count).
std::string legend_html(const std::vector<std::pair<std::string, std::size_t>>& legend);

// Compact JSON in which no "<" can close the script element around it.
std::string script_safe_json(const Json& value);

// True for a hex colour, a colour name or a colour function whose text cannot leave a CSS value
// or a script string.
bool is_css_colour(std::string_view text);

// Safe as HTML text and inside a script string: markup, quotes, backslashes and line breaks
// become numeric character references.
std::string escape_page_text(std::string_view text);

}  // namespace zeph
