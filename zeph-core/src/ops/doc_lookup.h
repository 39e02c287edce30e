// Finding documents by stored path and taking them out of a graph.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ingest/graph.h"

namespace zeph {

// The stored path of a "doc_" node, or nullptr when its `path` is missing or not a text.
const std::string* doc_path(const std::string& key, const Node& node);

// The first document in node order whose `path` equals `path` byte for byte.
std::optional<std::string> find_doc_by_path(const Graph& graph, std::string_view path);

// Stored path -> the first document node name carrying it, for many lookups.
std::unordered_map<std::string, std::string> first_doc_by_path(const Graph& graph);

// Removes the named nodes and every edge that touches one of them.
void remove_docs(Graph& graph, const std::vector<std::string>& names);

}  // namespace zeph
