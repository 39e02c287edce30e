/*
 * Gathers the keys of all edge ends, then deletes the nodes of prunable kinds whose key is not
 * among them.
 */
#include "ingest/prune.h"

#include <array>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zeph {

namespace {

bool is_prunable(std::string_view key) {
  static constexpr std::array<std::string_view, 5> kPrefixes = {"tag_", "cat_", "folder_", "heading_", "linktarget_"};
  for (std::string_view prefix : kPrefixes) {
    if (key.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

// Removing an orphan takes no edge away, so one pass is complete.
void prune_orphans(Graph& graph) {
  std::unordered_set<std::string> referenced;
  referenced.reserve(graph.edges.size() * 2);
  for (const Edge& edge : graph.edges) {
    // node_key brings both ends to the form of the map's keys; without it a node in use could look
    // orphaned.
    referenced.insert(node_key(edge.source));
    referenced.insert(node_key(edge.target));
  }
  // Keys are copied out first, since erasing inside the loop would invalidate its iterator.
  std::vector<std::string> orphans;
  for (const auto& [key, node] : graph.nodes) {
    if (is_prunable(key) && !referenced.contains(key)) orphans.push_back(key);
  }
  for (const std::string& key : orphans) graph.nodes.erase(key);
}

}  // namespace zeph
