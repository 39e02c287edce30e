/*
 * Marks edges dead by position and corrects the edge index at once, leaving the list itself
 * untouched until finish. Both removals start with catch_up, which adds newly appended edges to
 * the per-node position lists; those lists then lead straight to the affected edges. Positions
 * must stay stable while a batch is open, so other code may append edges but not erase or reorder
 * them.
 */
#include "ingest/batch_removal.h"

namespace zeph {

void BatchRemoval::catch_up() {
  const std::size_t size = graph_.edges.size();
  if (seen_ == size) return;
  dead_.resize(size, 0);
  std::string source_buffer;
  std::string target_buffer;
  // The lookup takes a view, so a string is allocated just for a node not met before.
  const auto note = [&](std::string_view key, std::size_t position) {
    auto found = by_node_.find(key);
    if (found == by_node_.end()) found = by_node_.emplace(std::string(key), std::vector<std::size_t>{}).first;
    found->second.push_back(position);
  };
  for (std::size_t position = seen_; position < size; ++position) {
    const Edge& edge = graph_.edges[position];
    const std::string_view source = node_key_view(edge.source, source_buffer);
    const std::string_view target = node_key_view(edge.target, target_buffer);
    note(source, position);
    // A self-edge is noted once.
    if (target != source) note(target, position);
  }
  seen_ = size;
}

NodeKeyPair BatchRemoval::pair_of(std::size_t position) const {
  const Edge& edge = graph_.edges[position];
  return {node_key(edge.source), node_key(edge.target)};
}

void BatchRemoval::remove_node(std::string_view name) {
  catch_up();
  const std::string key = node_key(name);
  if (const auto found = by_node_.find(key); found != by_node_.end()) {
    // Every version of every pair of the node goes, so each pair leaves the index.
    for (std::size_t position : found->second) {
      // A dead edge was already counted and its index entry already corrected.
      if (dead_[position] != 0) continue;
      dead_[position] = 1;
      ++dead_count_;
      graph_.edge_index.erase(pair_of(position));
    }
    by_node_.erase(found);
  }
  graph_.nodes.erase(key);
}

bool BatchRemoval::remove_edge(std::string_view source, std::string_view target) {
  catch_up();
  NodeKeyPair pair{node_key(source), node_key(target)};
  const auto found = graph_.edge_index.find(pair);
  if (found == graph_.edge_index.end()) return false;
  const std::size_t removed_position = found->second;
  dead_[removed_position] = 1;
  ++dead_count_;
  // The index falls back to the pair's previous living version, as a rebuild would.
  const auto& positions = by_node_.at(pair.first);
  // Newest first, so the first living match below the removed position is the version to restore.
  // With versions at 0 and 5, removing 5 makes 0 current.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (*it >= removed_position || dead_[*it] != 0) continue;
    if (pair_of(*it) == pair) {
      found->second = *it;
      return true;
    }
  }
  graph_.edge_index.erase(found);
  return true;
}

void BatchRemoval::finish() {
  if (dead_count_ != 0) {
    std::size_t kept = 0;
    for (std::size_t position = 0; position < graph_.edges.size(); ++position) {
      if (removed(position)) continue;
      // Skips moving an edge onto itself while nothing before it has been dropped.
      if (kept != position) graph_.edges[kept] = std::move(graph_.edges[position]);
      ++kept;
    }
    graph_.edges.resize(kept);
    rebuild_edge_index(graph_);
  }
  // Compaction changed the positions, so all bookkeeping starts again from zero.
  seen_ = 0;
  dead_count_ = 0;
  dead_.clear();
  by_node_.clear();
}

}  // namespace zeph
