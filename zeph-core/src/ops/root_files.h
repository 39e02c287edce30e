// The Markdown files under a library root, in the form the library stores paths in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeph {

// Appends every Markdown file below `folder` in walk order; hidden folders are not entered.
void collect_markdown_files(const std::string& folder, std::vector<std::string>& files);

// A stored root ("zeph://<id>") lists stored paths; an absolute folder lists absolute paths.
std::vector<std::string> list_root_files(std::string_view root);

bool has_markdown_extension(std::string_view file_name);

}  // namespace zeph
