// The facts of one Markdown document, read from its raw text with fixed patterns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeph {

struct DocHeading {
  int level = 1;
  std::string text;
  bool operator==(const DocHeading&) const = default;
};

struct DocFacts {
  std::string title;
  std::vector<std::string> tags;
  std::optional<std::string> category;
  std::optional<std::string> kova_id;
  std::vector<DocHeading> headings;
  std::vector<std::string> links;
};

struct FrontMatter {
  std::string_view body;
  std::string_view rest;
};

// Present when the first line is "---" and a later line is "---" (trailing white space ignored).
std::optional<FrontMatter> front_matter(std::string_view text);

std::optional<std::string> front_matter_id(std::string_view text);

// The name without a trailing ".md", ".kovamd" or ".markdown" (any letter case).
std::string strip_markdown_ext(std::string_view file_name);

// The facts of `text` as the document at `stored_path`.
DocFacts analyse_text(std::string_view stored_path, std::string_view text);

// Reads the document and analyses it; never fails.
DocFacts analyse_document(std::string_view stored_path);

}  // namespace zeph
