// The Markdown files under a library root, in the form the library stores paths in.
#pragma once

#include <sys/stat.h>
#include <string>
#include <string_view>
#include <vector>

namespace zeph {

struct RootListing {
  std::vector<std::string> files;
  std::vector<struct stat> metadata;  // of each file, links followed, as the walk read it
  // Folders (or entries) whose listing or metadata failed for a reason other than absence:
  // what lies below them is unknown, not gone.
  std::vector<std::string> unlisted;
};

// Appends every Markdown file below `folder` in walk order; hidden folders are not entered.
void collect_markdown_files(const std::string& folder, std::vector<std::string>& files);

// A stored root ("zeph://<id>") lists stored paths; an absolute folder lists absolute paths.
std::vector<std::string> list_root_files(std::string_view root);
RootListing list_root(std::string_view root);

bool has_markdown_extension(std::string_view file_name);

}  // namespace zeph
