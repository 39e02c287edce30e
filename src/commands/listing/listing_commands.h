#pragma once
// list_dir (one folder, sorted) and list_md_tree (the Markdown files of a tree, as walked).

#include <string>
#include <variant>
#include <vector>

#include "command_api/command_api.h"
#include "commands/listing/dir_entries.h"

namespace kova::commands {

constexpr std::size_t kMdTreeMaxRecords = 50'000;
constexpr unsigned kMdTreeMaxDepth = 16;

// The folder's entries, hidden names left out, sorted; or the operating system's error text.
std::variant<std::vector<DirEntryInfo>, std::string> list_folder(const std::string& path);

// Appends the ".md" files below `folder` in walk order, within the depth and count caps.
void collect_md_tree(const std::string& folder, unsigned depth, std::vector<DirEntryInfo>& out);

shell::Answer list_dir(const Args&, const shell::Invocation&);
shell::Answer list_md_tree(const Args&, const shell::Invocation&);

}  // namespace kova::commands
