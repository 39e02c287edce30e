// Library roots: root nodes in the graph and the roots side file beside the library file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ingest/graph.h"
#include "zeph/engine.h"

namespace zeph {

// The `path` of every root node, sorted, each once.
std::vector<std::string> root_paths(const Graph& graph);

// Creates or updates the root node of `root`; its `path` holds the text exactly as given.
void add_root_node(Graph& graph, std::string_view root);

// root_paths united with the texts of the roots side file, sorted, each once.
std::vector<std::string> list_roots(const Graph& graph, const std::string& library_file);

// Replaces the roots side file with the sorted, deduplicated list.
Status write_roots_json(const std::string& library_file, std::vector<std::string> roots);

// True when `path` begins with `root` (trailing '/' removed) followed by '/'.
bool lies_below(std::string_view path, std::string_view root);

OpResult op_roots(const std::string& library_file, const Json& request);

}  // namespace zeph
