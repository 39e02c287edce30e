/*
 * Finds documents by their stored path and deletes documents along with their edges. Both lookups
 * start at the first key not below "doc_" in the ordered node map and stop at the first key
 * without that prefix, so no other nodes are visited. When several nodes store the same path, both
 * settle on the first in key order.
 */
#include "ops/doc_lookup.h"

#include <unordered_set>

namespace zeph {

// The result points into the node's metadata, so it is valid only while that node stays in the
// graph unchanged.
const std::string* doc_path(const std::string& key, const Node& node) {
  if (!key.starts_with("doc_") || !node.metadata.is_object()) return nullptr;
  const auto path = node.metadata.find("path");
  if (path == node.metadata.end() || !path->is_string()) return nullptr;
  return &path->get_ref<const std::string&>();
}

std::optional<std::string> find_doc_by_path(const Graph& graph, std::string_view path) {
  for (auto it = graph.nodes.lower_bound("doc_"); it != graph.nodes.end() && it->first.starts_with("doc_"); ++it) {
    const std::string* stored = doc_path(it->first, it->second);
    if (stored != nullptr && *stored == path) return it->second.name;
  }
  return std::nullopt;
}

std::unordered_map<std::string, std::string> first_doc_by_path(const Graph& graph) {
  std::unordered_map<std::string, std::string> index;
  for (auto it = graph.nodes.lower_bound("doc_"); it != graph.nodes.end() && it->first.starts_with("doc_"); ++it) {
    if (const std::string* stored = doc_path(it->first, it->second)) index.try_emplace(*stored, it->second.name);
  }
  return index;
}

void remove_docs(Graph& graph, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::vector<std::string> normal;
  normal.reserve(names.size());
  for (const std::string& name : names) normal.push_back(node_key(name));
  // The set holds views into the strings of `normal`, which must not be changed while the set is
  // in use.
  const std::unordered_set<std::string_view> keys(normal.begin(), normal.end());
  const std::size_t before = graph.edges.size();
  std::string source_buffer;
  std::string target_buffer;
  std::erase_if(graph.edges, [&](const Edge& edge) {
    return keys.contains(node_key_view(edge.source, source_buffer)) ||
           keys.contains(node_key_view(edge.target, target_buffer));
  });
  // Erasing shifts the edges that remain, so the index is rebuilt, but only if an edge really
  // went.
  if (graph.edges.size() != before) rebuild_edge_index(graph);
  for (const std::string& key : normal) graph.nodes.erase(key);
}

}  // namespace zeph
