/*
 * Extracts title, category, tags, headings, id and links from a Markdown document. analyse_text
 * makes a valid UTF-8 copy, splits off the front matter and runs the readers over it. Headings are
 * read from what follows the front matter, while links are read from the whole text. The readers
 * work on views into that copy and store their findings as strings of their own. The patterns are
 * compiled on first use and then shared.
 */
#include "doc/analysis.h"

#include <array>
#include <unordered_set>

#include "base/regex.h"
#include "doc/doc_text.h"
#include "ingest/names.h"
#include "text/utf8.h"

namespace zeph {

namespace {

constexpr std::size_t kMaxHeadings = 40;
constexpr std::size_t kMinHeadingChars = 4;

// Applied to one line at a time, so it has no multiline flag. The key must start the line, so
// indented lines and "- item" lines are not entries.
const Regex& front_matter_line_pattern() {
  static const Regex pattern(R"(^(\w[\w-]*):\s*(.*)$)");
  return pattern;
}
// Group 1 is the run of # marks and group 2 the text without the white space around it.
const Regex& heading_pattern() {
  static const Regex pattern(R"((?m)^(#{1,6})\s+(.+?)\s*$)");
  return pattern;
}
const Regex& heading_mark_pattern() {
  static const Regex pattern(R"([*_`#])");
  return pattern;
}
// The lazy match ends a block at the next fence of the same kind; a fence that is never closed
// does not match.
const Regex& fence_pattern() {
  static const Regex pattern(R"((?s)```.*?```|~~~.*?~~~)");
  return pattern;
}
const Regex& inline_code_pattern() {
  static const Regex pattern(R"(`[^`\n]*`)");
  return pattern;
}
const Regex& wiki_link_pattern() {
  static const Regex pattern(R"(\[\[([^\[\]\n]+?)\]\])");
  return pattern;
}
// Group 1 stops at white space or ')', so a quoted title after the target stays out of it.
const Regex& markdown_link_pattern() {
  static const Regex pattern(R"(\[[^\]\n]*\]\(([^)\s]+))");
  return pattern;
}

// Headings too common to say anything about a document. Entries must be in lower case, because
// read_headings lowers the text before looking it up.
const std::unordered_set<std::string_view>& generic_headings() {
  static const std::unordered_set<std::string_view> headings = {
      "introduction", "overview",    "summary",           "references",   "usage",      "install",
      "installation", "contents",    "table of contents", "license",      "background", "conclusion",
      "notes",        "todo",        "changelog",         "example",      "examples",   "getting started",
      "abstract",     "description", "features",          "requirements", "setup",      "results",
      "discussion",   "appendix",    "see also",          "credits"};
  return headings;
}

// Lines split at line feeds, a carriage return before the feed dropped.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (true) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Only a carriage return before a line feed goes; one at the very end of the text stays.
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    // The last piece is visited before this test, so an empty text gives one empty line, and so
    // does the end of a text that closes with a line feed.
    if (newline == std::string_view::npos) return;
    text.remove_prefix(newline + 1);
  }
}

// Calls visit(key, value) for every line of the front-matter body that is a "key: value" line.
template <class Visit>
void for_each_front_matter_entry(std::string_view body, Visit&& visit) {
  // One match object serves all lines. The groups passed to `visit` are views into `body`, not
  // into the match, so the next find does not disturb them.
  RegexMatch match(front_matter_line_pattern());
  for_each_line(body, [&](std::string_view line) {
    if (front_matter_line_pattern().find(line, 0, match)) visit(match.group(1), match.group(2));
  });
}

// Strips quotes of both kinds from each end without pairing them: '"x"' gives x, and "it's" keeps
// its inner quote.
std::string_view unquote(std::string_view text) {
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return text;
}

std::vector<std::string> read_list_value(std::string_view value) {
  if (value.starts_with('[')) {
    while (!value.empty() && (value.front() == '[' || value.front() == ']')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '[' || value.back() == ']')) value.remove_suffix(1);
  }
  std::vector<std::string> items;
  // Quotes are removed after the split because they enclose single items. An item that was only
  // quotes becomes empty here and is dropped later by distinct_tags.
  for (const std::string& piece : collect_tag_list(value)) items.emplace_back(unquote(piece));
  return items;
}

void read_front_matter(std::string_view body, DocFacts& facts, std::vector<std::string>& tags) {
  for_each_front_matter_entry(body, [&](std::string_view raw_key, std::string_view raw_value) {
    const std::string key = kova::text::unicode_lower(raw_key);
    const std::string_view value = kova::text::trim_white_space(raw_value);
    if (key == "title") {
      // An empty title leaves the earlier one in place, at first the one taken from the file name.
      if (const std::string_view title = unquote(value); !title.empty()) facts.title = std::string(title);
    } else if (key == "tags" || key == "keywords") {
      // Both keys replace the whole list, so the last such line wins and lists are not merged.
      tags = read_list_value(value);
    } else if (key == "category" || key == "categories") {
      const std::string_view category = unquote(value);
      // Unlike the title, an empty category clears one set by an earlier line.
      facts.category = category.empty() ? std::nullopt : std::optional<std::string>(category);
    }
  });
}

std::vector<std::string> distinct_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  // The views point into the input strings, which stay put; views into `kept` could dangle when it
  // grows. Comparison is by exact bytes, so tags differing in case are both kept.
  std::unordered_set<std::string_view> seen;
  for (const std::string& tag : tags) {
    if (!tag.empty() && seen.insert(tag).second) kept.push_back(tag);
  }
  return kept;
}

std::vector<DocHeading> read_headings(std::string_view body) {
  std::vector<DocHeading> headings;
  std::unordered_set<std::string> seen;
  heading_pattern().for_each(body, [&](const RegexMatch& match) {
    // This leaves only the callback: the scan runs on to the end, but nothing more is added.
    if (headings.size() >= kMaxHeadings) return;
    // For "## **Big** Plan ##" group 2 is "**Big** Plan ##". Removing the marks leaves "Big Plan "
    // with a space at the end, hence the second trim, and the level stays 2.
    const std::string cleaned = heading_mark_pattern().remove_all(match.group(2));
    const std::string_view text = kova::text::trim_white_space(cleaned);
    if (kova::text::character_count(text) < kMinHeadingChars) return;
    if (generic_headings().contains(kova::text::unicode_lower(text))) return;
    // A repeated heading keeps its first place and level; the comparison respects case.
    if (!seen.emplace(text).second) return;
    headings.push_back({static_cast<int>(match.group(1).size()), std::string(text)});
  });
  return headings;
}

// Without the mark, find gives npos and the whole text is returned.
std::string_view cut_at(std::string_view text, char mark) { return text.substr(0, text.find(mark)); }

std::vector<std::string> read_links(std::string_view text) {
  std::vector<std::string> links;
  if (text.empty()) return links;
  // Fences go first: the inline pattern would take two of a fence's three backticks as an empty
  // code span and leave the block's content behind to be searched for links.
  const std::string without_code = inline_code_pattern().remove_all(fence_pattern().remove_all(text));
  std::unordered_set<std::string> seen;
  const auto keep = [&](std::string_view target) {
    // Shared by both passes, so a target found as a wiki link is not repeated as a Markdown link.
    // Wiki links come first in the result, wherever they stand in the text.
    if (seen.emplace(target).second) links.emplace_back(target);
  };
  wiki_link_pattern().for_each(without_code, [&](const RegexMatch& match) {
    // "Plan#Goals|the plan" is cut to "Plan#Goals", then to "Plan". A link to a section of the
    // same page, "#Goals", becomes empty and is skipped.
    const std::string_view target = kova::text::trim_white_space(cut_at(cut_at(match.group(1), '|'), '#'));
    if (!target.empty()) keep(target);
  });
  markdown_link_pattern().for_each(without_code, [&](const RegexMatch& match) {
    // An exclamation mark before the bracket makes it an image, not a link.
    if (match.start() > 0 && without_code[match.start() - 1] == '!') return;
    std::string_view target = kova::text::trim_white_space(match.group(1));
    while (!target.empty() && (target.front() == '<' || target.front() == '>')) target.remove_prefix(1);
    while (!target.empty() && (target.back() == '<' || target.back() == '>')) target.remove_suffix(1);
    // Keeps links to other documents only: full URLs, anchors within the page and mail links are
    // dropped. Angle brackets are already gone, so they cannot hide such a prefix.
    if (target.empty() || target.find("://") != std::string_view::npos || target.starts_with('#') ||
        target.starts_with("mailto:"))
      return;
    target = kova::text::trim_white_space(cut_at(target, '#'));
    if (!target.empty()) keep(target);
  });
  return links;
}

}  // namespace

// Gives the block between two "---" lines, the first of which must open the text, and what follows
// it. For "---\na: 1\n---\nText" the body is "a: 1\n" and the rest "Text". Without a closing line
// there is no front matter at all.
std::optional<FrontMatter> front_matter(std::string_view text) {
  const std::size_t first_newline = text.find('\n');
  if (first_newline == std::string_view::npos) return std::nullopt;
  if (kova::text::trim_trailing_white_space(text.substr(0, first_newline)) != "---") return std::nullopt;
  std::size_t line_start = first_newline + 1;
  // Equality is allowed because a text ending in a line feed has one last empty line, which starts
  // at text.size().
  while (line_start <= text.size()) {
    const std::size_t newline = text.find('\n', line_start);
    const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
    if (kova::text::trim_trailing_white_space(text.substr(line_start, line_end - line_start)) == "---") {
      FrontMatter found;
      found.body = text.substr(first_newline + 1, line_start - first_newline - 1);
      found.rest = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
      return found;
    }
    if (newline == std::string_view::npos) break;
    line_start = newline + 1;
  }
  return std::nullopt;
}

std::optional<std::string> front_matter_id(std::string_view text) {
  const auto found = front_matter(text);
  if (!found) return std::nullopt;
  std::optional<std::string> id;
  for_each_front_matter_entry(found->body, [&](std::string_view key, std::string_view value) {
    // The first value that yields an id wins; while `id` is still empty, a later line may supply
    // it. The key must match exactly, with no lower-casing as in read_front_matter.
    if (!id && key == "kova_id") id = parse_ulid(kova::text::trim_white_space(value));
  });
  return id;
}

std::string strip_markdown_ext(std::string_view file_name) {
  const std::string lower = kova::text::unicode_lower(file_name);
  for (std::string_view ending :
       {std::string_view(".md"), std::string_view(".kovamd"), std::string_view(".markdown")}) {
    if (!lower.ends_with(ending)) continue;
    // The length is taken in characters of the original name, since lower-casing can change the
    // number of bytes. "Plan.MD" has 7 characters and the ending 3, so 4 remain. The comparison
    // keeps the unsigned subtraction from wrapping.
    const std::size_t keep = kova::text::character_count(file_name) >= ending.size()
                                 ? kova::text::character_count(file_name) - ending.size()
                                 : 0;
    return std::string(kova::text::first_characters(file_name, keep));
  }
  return std::string(file_name);
}

DocFacts analyse_text(std::string_view stored_path, std::string_view raw_text) {
  // The patterns run without a UTF-8 check, so the text must be made valid first. This copy has to
  // live until the end of the function, because `body` is a view into it.
  const std::string text = kova::text::lossy_utf8(raw_text);
  DocFacts facts;
  // The default title, which front matter may replace below.
  facts.title = strip_markdown_ext(path_file_name(stored_path));
  std::string_view body = text;
  std::vector<std::string> tags;
  if (text.starts_with("---")) {
    if (const auto found = front_matter(text)) {
      read_front_matter(found->body, facts, tags);
      body = found->rest;
    }
  }
  facts.headings = read_headings(body);
  facts.tags = distinct_tags(tags);
  facts.kova_id = front_matter_id(text);
  facts.links = read_links(text);
  return facts;
}

DocFacts analyse_document(std::string_view stored_path) {
  return analyse_text(stored_path, read_doc_text(stored_path));
}

}  // namespace zeph
