// Many node and edge removals on one graph without rebuilding the edge index after each one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ingest/graph.h"

namespace zeph {

// While a batch is open, removed edges stay in `graph.edges` (marked) and leave the edge index,
// so lookups and appends behave as after zeph::remove_node / zeph::remove_edge; `finish` drops
// them in one pass. Edges appended meanwhile (by add_edge) are picked up on the next call.
class BatchRemoval {
 public:
  explicit BatchRemoval(Graph& graph) : graph_(graph) {}
  ~BatchRemoval() { finish(); }
  BatchRemoval(const BatchRemoval&) = delete;
  BatchRemoval& operator=(const BatchRemoval&) = delete;

  // As zeph::remove_node.
  void remove_node(std::string_view name);
  // As zeph::remove_edge: removes the pair's current edge; false when the pair has none.
  bool remove_edge(std::string_view source, std::string_view target);

  bool removed(std::size_t position) const { return position < dead_.size() && dead_[position] != 0; }

  // Compacts the edge list and rebuilds the index; the batch can be used again afterwards.
  void finish();

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using PositionsByNode = std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>>;

  void catch_up();
  NodeKeyPair pair_of(std::size_t position) const;

  Graph& graph_;
  std::size_t seen_ = 0;
  std::size_t dead_count_ = 0;
  std::vector<char> dead_;
  PositionsByNode by_node_;  // every edge position touching the node, in list order
};

}  // namespace zeph
