/*
 * Keeps nodes and versioned edges in memory, with names matched through node_key so that case and
 * hyphens do not matter. Adding an edge creates its end nodes, compares it with the pair's current
 * version and appends a new version when something relevant differs. Older versions stay in the
 * list, and edge_index points at the last one of each ordered pair. Whatever shifts positions in
 * the list must be followed by rebuild_edge_index, because the index stores plain positions.
 */
#include "ingest/graph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "text/utf8.h"

namespace zeph {

std::string node_key(std::string_view name) {
  std::string key = kova::text::unicode_lower(name);
  // Working on bytes is enough: in UTF-8 no byte of a multi-byte character equals '-'.
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  return key;
}

// The result points into `name` or `buffer`, so it lasts no longer than either and is lost when
// the buffer is used again. Two keys needed together take two buffers. Non-ASCII names take the
// slow path even when already lower-case.
std::string_view node_key_view(std::string_view name, std::string& buffer) {
  const bool normal = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != '-' && !(c >= 'A' && c <= 'Z');
  });
  if (normal) return name;
  buffer = node_key(name);
  return buffer;
}

Node new_node(std::string_view name) {
  Node node;
  node.name = std::string(name);
  return node;
}

std::optional<Node> insert_node(Graph& graph, std::string key, Node node) {
  // When the key exists, try_emplace leaves `node` unmoved, which is why it can still be assigned
  // below.
  auto [it, inserted] = graph.nodes.try_emplace(std::move(key), std::move(node));
  if (inserted) return std::nullopt;
  std::optional<Node> previous = std::move(it->second);
  it->second = std::move(node);
  return previous;
}

namespace {

// The node's map entry; its key is node_key of the node's name, as for every node of a graph.
std::map<std::string, Node>::iterator ensure_entry(Graph& graph, std::string_view name,
                                                   const std::optional<std::string>& namespace_name) {
  std::string key = node_key(name);
  auto it = graph.nodes.find(key);
  if (it == graph.nodes.end()) it = graph.nodes.emplace(std::move(key), new_node(name)).first;
  // An absent namespace leaves the stored one as it was.
  if (namespace_name) it->second.namespace_name = namespace_name;
  return it;
}

}  // namespace

Node& ensure_node(Graph& graph, std::string_view name, const std::optional<std::string>& namespace_name) {
  return ensure_entry(graph, name, namespace_name)->second;
}

void set_node_properties(Graph& graph, std::string_view name, const std::optional<std::string>& namespace_name,
                         const Json& properties) {
  Node& node = ensure_node(graph, name, namespace_name);
  if (!node.metadata.is_object()) node.metadata = Json::object();
  // Merges at the top level: given keys overwrite, other keys stay, and a nested object is
  // replaced whole.
  for (const auto& [key, value] : properties.items()) node.metadata[key] = value;
}

namespace {

// Whether a modifier counts as given: null, false, zero and empty text, arrays or objects do not.
bool is_set(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return true;
  }
}

std::string description_text(const Json& modifiers) {
  const auto it = modifiers.find("description");
  return it == modifiers.end() ? std::string() : value_text(*it);
}

// Compares confidence, strength, rule, description and the relation keys. A change in time,
// created_at or another modifier, such as a note, does not make a new version.
bool repeats(const Edge& current, const EdgeValues& values) {
  // Written as a negated "less than" so that NaN, for which each such comparison is false, never
  // counts as a repetition. 0.9 and 0.9004 differ by 0.0004 and match.
  if (!(std::abs(current.confidence - values.confidence) < 0.001)) return false;
  if (!(std::abs(current.strength - values.strength) < 0.001)) return false;
  if (current.rule.value_or("") != values.rule.value_or("")) return false;
  if (description_text(current.modifiers) != description_text(values.modifiers)) return false;
  return relation_pairs(current.modifiers) == relation_pairs(values.modifiers);
}

// Accepts integers that fit in 64 signed bits. A float such as 3.0, a text such as "3" or an
// unsigned value above the signed maximum gives 0.
std::int64_t delay_k_of(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(unsigned_value);
  }
  return 0;
}

}  // namespace

std::size_t add_edge(Graph& graph, std::string_view source, std::string_view target, EdgeValues values) {
  // The iterators stay valid through the second insertion, since std::map does not move its
  // entries. For a self-edge both point to one node.
  const auto source_entry = ensure_entry(graph, source, std::nullopt);
  const auto target_entry = ensure_entry(graph, target, std::nullopt);
  const std::string& source_name = source_entry->second.name;
  const std::string& target_name = target_entry->second.name;
  NodeKeyPair pair{source_entry->first, target_entry->first};
  const auto found = graph.edge_index.find(pair);
  // Returns before anything is written, so the current edge keeps its created_at and its
  // modifiers.
  if (found != graph.edge_index.end() && repeats(graph.edges[found->second], values)) return found->second;

  Edge edge;
  // The spelling stored with the node, which may differ from the one passed in.
  edge.source = source_name;
  edge.target = target_name;
  edge.confidence = values.confidence;
  edge.strength = values.strength;
  edge.rule = std::move(values.rule);
  edge.time = std::move(values.time);
  // A new edge's salience starts at its confidence.
  edge.salience = values.confidence;
  edge.created_at = values.created_at;
  if (!values.modifiers.is_object()) values.modifiers = Json::object();
  // edge_class is copied and also stays among the modifiers, while delay_k below moves to its own
  // field and is erased. A value that is not text leaves the default class.
  if (const auto it = values.modifiers.find("edge_class"); it != values.modifiers.end() && it->is_string())
    edge.edge_class = it->get<std::string>();
  if (const auto it = values.modifiers.find("delay_k"); it != values.modifiers.end()) {
    edge.delay_k = delay_k_of(*it);
    values.modifiers.erase(it);
  }
  edge.modifiers = std::move(values.modifiers);
  graph.edges.push_back(std::move(edge));
  const std::size_t position = graph.edges.size() - 1;
  // Replaces the position of the pair's older version, if there was one.
  graph.edge_index[std::move(pair)] = position;
  return position;
}

bool remove_edge(Graph& graph, std::string_view source, std::string_view target) {
  const auto found = graph.edge_index.find(NodeKeyPair{node_key(source), node_key(target)});
  if (found == graph.edge_index.end()) return false;
  const std::size_t position = found->second;
  graph.edge_index.erase(found);
  graph.edges.erase(graph.edges.begin() + static_cast<std::ptrdiff_t>(position));
  // Erasing moves each later edge down by one, so stored positions are stale. The rebuild also
  // makes the pair's previous version current again.
  rebuild_edge_index(graph);
  return true;
}

void remove_node(Graph& graph, std::string_view name) {
  const std::string key = node_key(name);
  const std::size_t before = graph.edges.size();
  // Keys are computed from the edges' own names, so edges spelled differently from the node go
  // too, as do edges whose end has no node entry.
  std::erase_if(graph.edges,
                [&](const Edge& edge) { return node_key(edge.source) == key || node_key(edge.target) == key; });
  if (graph.edges.size() != before) rebuild_edge_index(graph);
  graph.nodes.erase(key);
}

// Sorting a flat list and filling the map in key order is far cheaper than one insert per edge.
void rebuild_edge_index(Graph& graph) {
  std::vector<std::pair<NodeKeyPair, std::size_t>> entries;
  entries.reserve(graph.edges.size());
  for (std::size_t position = 0; position < graph.edges.size(); ++position) {
    const Edge& edge = graph.edges[position];
    entries.emplace_back(NodeKeyPair{node_key(edge.source), node_key(edge.target)}, position);
  }
  // Of several edges of one pair the last wins: order by pair, later positions first.
  std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
    // With one pair at positions 0 and 2, the order is 2 then 0; the loop below keeps 2 and skips
    // 0.
    if (x.first != y.first) return x.first < y.first;
    return x.second > y.second;
  });
  graph.edge_index.clear();
  for (auto& [pair, position] : entries) {
    if (!graph.edge_index.empty() && std::prev(graph.edge_index.end())->first == pair) continue;
    // Pairs arrive in ascending order, so the hint at the end is right and no tree search is
    // needed.
    graph.edge_index.emplace_hint(graph.edge_index.end(), std::move(pair), position);
  }
}

// The pointer refers into graph.edges and is invalid once an edge is appended or removed.
const Edge* current_edge(const Graph& graph, std::string_view source, std::string_view target) {
  const auto found = graph.edge_index.find(NodeKeyPair{node_key(source), node_key(target)});
  return found == graph.edge_index.end() ? nullptr : &graph.edges[found->second];
}

TextPairs relation_modifiers(const Json& modifiers) {
  static const std::array<std::string_view, 6> kKeys = {"is_a", "action", "role", "status", "phase", "relation"};
  TextPairs pairs;
  if (!modifiers.is_object()) return pairs;
  for (const auto& [key, value] : modifiers.items()) {
    for (std::string_view wanted : kKeys) {
      // Presence is enough here: an empty text or null is still listed, unlike in relation_pairs.
      if (key == wanted) pairs.emplace_back(key, value_text(value));
    }
  }
  return pairs;
}

TextPairs relation_pairs(const Json& modifiers) {
  static const std::array<const char*, 9> kKeys = {"relation", "status", "role",      "type", "kind",
                                                   "is_a",     "action", "predicate", "phase"};
  TextPairs pairs;
  if (!modifiers.is_object()) return pairs;
  // Walks the fixed key list, so the result does not depend on the order inside the object, and
  // two results can be compared directly.
  for (const char* key : kKeys) {
    const auto it = modifiers.find(key);
    if (it != modifiers.end() && is_set(*it)) pairs.emplace_back(key, value_text(*it));
  }
  return pairs;
}

Json stored_modifiers(const Edge& edge) {
  Json stored = Json::object();
  if (!edge.modifiers.is_object()) return stored;
  for (const auto& [key, value] : edge.modifiers.items()) {
    // An empty key is kept; testing for it first also avoids calling front() on empty text.
    if (key.empty() || key.front() != '_') stored[key] = value;
  }
  return stored;
}

}  // namespace zeph
