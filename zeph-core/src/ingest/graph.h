// The library graph in memory: nodes keyed by node_key, every version of an edge, and the
// index of each ordered pair's current (last) edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"

namespace zeph {

// The name lower-cased (full Unicode), then every '-' replaced by '_'.
std::string node_key(std::string_view name);

// node_key without a copy when the name is already in normal form; `buffer` holds it otherwise.
std::string_view node_key_view(std::string_view name, std::string& buffer);

struct Node {
  std::string name;
  std::optional<std::string> namespace_name;
  std::optional<std::string> anchor_type;
  Json metadata = Json::object();
  double tension = 0.0;
  double activation = 0.0;
  double self_relevance = 0.0;
};

struct Edge {
  std::string source;
  std::string target;
  double confidence = 0.5;
  double strength = 0.5;
  std::optional<std::string> rule;
  std::optional<std::string> time;
  Json modifiers = Json::object();
  std::optional<std::string> session_id;
  std::optional<std::string> event_id;
  std::optional<double> last_used;
  double preference = 0.0;
  double salience = 0.5;
  double created_at = 0.0;
  std::string edge_class = "knowledge";
  std::int64_t delay_k = 0;
};

using NodeKeyPair = std::pair<std::string, std::string>;

struct Graph {
  std::vector<Edge> edges;
  std::map<std::string, Node> nodes;
  std::map<NodeKeyPair, std::size_t> edge_index;
};

Node new_node(std::string_view name);

// Stores `node` under `key` exactly as given; returns the node it replaced.
std::optional<Node> insert_node(Graph& graph, std::string key, Node node);

// Finds or creates the node; a given namespace (the empty text included) replaces the old one.
Node& ensure_node(Graph& graph, std::string_view name, const std::optional<std::string>& namespace_name = {});

void set_node_properties(Graph& graph, std::string_view name, const std::optional<std::string>& namespace_name,
                         const Json& properties);

struct EdgeValues {
  double confidence = 1.0;
  double strength = 0.5;
  std::optional<std::string> rule;
  std::optional<std::string> time;
  double created_at = 0.0;
  Json modifiers = Json::object();
};

// Records source -> target; a repetition of the pair's current edge changes nothing.
// Returns the position of the pair's current edge afterwards.
std::size_t add_edge(Graph& graph, std::string_view source, std::string_view target, EdgeValues values);

bool remove_edge(Graph& graph, std::string_view source, std::string_view target);
void remove_node(Graph& graph, std::string_view name);
void rebuild_edge_index(Graph& graph);

// The current edge of the pair, or nullptr.
const Edge* current_edge(const Graph& graph, std::string_view source, std::string_view target);

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// is_a, action, role, status, phase, relation that are present, in key order.
TextPairs relation_modifiers(const Json& modifiers);

// relation, status, role, type, kind, is_a, action, predicate, phase that are set, in that order.
TextPairs relation_pairs(const Json& modifiers);

// The modifiers without keys that begin with '_' (those live in memory only).
Json stored_modifiers(const Edge& edge);

}  // namespace zeph
