/*
 * Turns a chosen set of names and links into the JSON the page draws, plus the legend counts.
 * star_map_data first counts how many links touch each name, then builds one object per name and
 * one per link, in the order given. Colour and size come from the label's kind and the degree,
 * while further members come from the graph node or edge if there is one. A name or link unknown
 * to the graph still gets an object with default looks. The graph and the labels are only read.
 */
#include "viz/star_map_data.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "viz/star_colors.h"

namespace zeph {

double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

namespace {

struct SizeRange {
  double low;
  double high;
};

// The smallest and greatest star size for a kind. A star without a label, or of a kind not listed,
// gets the wide default range.
SizeRange size_range(const StarLabel* entry) {
  if (entry != nullptr) {
    const std::string& kind = entry->kind;
    if (kind == "document") return {2, 8};
    if (kind == "category" || kind == "folder") return {3, 6};
    if (kind == "tag") return {0.12, 0.3};
    if (kind == "unresolved") return {0.15, 0.38};
  }
  return {1, 8};
}

bool is_note_member(const std::string& name) { return !name.empty() && name.front() == '_'; }

// Returns null for an unlabelled name. The pointer refers into the map, so it holds only while
// that entry exists.
const StarLabel* label_of(const StarLabels& labels, const std::string& name) {
  const auto found = labels.find(node_key(name));
  return found != labels.end() ? &found->second : nullptr;
}

// degree_share runs from 0 to 1 and picks the point in the size range: a document at 0.25 gets 2 +
// 6 * 0.25 = 3.5. The "kind" and "label" members appear only with a label, and "type", "tension"
// and "activation" only with a graph node.
Json node_object(const Graph& graph, const std::string& name, const StarLabel* entry, double degree_share) {
  const auto node = graph.nodes.find(node_key(name));
  const SizeRange range = size_range(entry);
  Json out = {{"color", entry != nullptr ? star_colour(entry->kind) : std::string(kFallbackStarColour)},
              {"id", name},
              {"name", name},
              {"size", round_to(range.low + (range.high - range.low) * degree_share, 2)}};
  out["namespace"] = node != graph.nodes.end() ? node->second.namespace_name.value_or("") : "";
  if (entry != nullptr) {
    out["kind"] = entry->kind;
    out["label"] = entry->label;
  }
  if (node != graph.nodes.end()) {
    const Node& found = node->second;
    out["type"] = found.anchor_type.value_or("");
    out["tension"] = round_to(found.tension, 4);
    out["activation"] = round_to(found.activation, 4);
    Json props = Json::object();
    if (found.metadata.is_object()) {
      for (const auto& [member, value] : found.metadata.items()) {
        if (is_note_member(member)) continue;
        // Makes every property a string: text is kept as it is, anything else becomes its JSON
        // text, so 3 turns into "3" and null into "null".
        props[member] = value.is_string() ? value : Json(value.dump(-1, ' ', false, Json::error_handler_t::replace));
      }
    }
    if (!props.empty()) out["props"] = std::move(props);
  }
  return out;
}

std::string rule_colour(const std::optional<std::string>& rule) {
  if (rule == "causal") return "#E74C3C";
  if (rule == "logical") return "#3498DB";
  if (rule == "empirical") return "#2ECC71";
  if (rule == "definitional") return "#95A5A6";
  return "#444444";
}

// A pair without an edge in the graph gets only a colour and a width. One with an edge also
// carries its confidence and salience, and its rule and modifiers where present.
Json link_object(const Graph& graph, const std::string& source, const std::string& target, const StarLabels& labels) {
  Json out = {{"source", source}, {"target", target}};
  const auto found = graph.edge_index.find({node_key(source), node_key(target)});
  if (found == graph.edge_index.end()) {
    const StarLabel* from = label_of(labels, source);
    const StarLabel* to = label_of(labels, target);
    // Both ends must be labelled folders for the link to count as part of the folder tree.
    const bool skeleton = from != nullptr && to != nullptr && from->kind == "folder" && to->kind == "folder";
    out["color"] = skeleton ? "#8A6D1F" : "#444444";
    out["width"] = skeleton ? 1.0 : 0.5;
    return out;
  }
  const Edge& edge = graph.edges[found->second];
  // With modifiers that are not an object, action equals end(), so the test below fails before the
  // iterator is read.
  const auto action = edge.modifiers.is_object() ? edge.modifiers.find("action") : edge.modifiers.end();
  if (action != edge.modifiers.end() && action->is_string() && action->get_ref<const std::string&>() == "links_to") {
    out["color"] = "#C586E0";
    out["width"] = 1.2;
  } else {
    out["color"] = rule_colour(edge.rule);
    // Width grows from 0.3 with the product of both values: confidence 0.4 and salience 0.5 give
    // 0.3 + 1.7 * 0.2 = 0.64.
    out["width"] = round_to(0.3 + 1.7 * edge.confidence * edge.salience, 2);
  }
  out["confidence"] = round_to(edge.confidence, 3);
  out["salience"] = round_to(edge.salience, 3);
  if (edge.rule) out["rule"] = *edge.rule;
  Json modifiers = Json::object();
  if (edge.modifiers.is_object()) {
    for (const auto& [member, value] : edge.modifiers.items()) {
      if (!is_note_member(member) && member != "edge_class") modifiers[member] = value;
    }
  }
  if (!modifiers.empty()) out["modifiers"] = std::move(modifiers);
  return out;
}

}  // namespace

StarMapData star_map_data(const Graph& graph, const std::vector<std::string>& names, const LinkPairs& links,
                          const StarLabels& labels) {
  std::unordered_map<std::string, std::size_t> degree;
  for (const auto& [source, target] : links) {
    // Counts by exact name, and a repeated pair counts each time it occurs.
    ++degree[source];
    ++degree[target];
  }
  // Starts at 1 so that the division below is defined when there are no links.
  std::size_t greatest = 1;
  for (const auto& [name, count] : degree) greatest = std::max(greatest, count);

  std::unordered_map<std::string, std::size_t> kind_counts;
  Json nodes = Json::array();
  nodes.get_ref<Json::array_t&>().reserve(names.size());
  for (const std::string& name : names) {
    const auto found = degree.find(name);
    // A star without links counts as degree 1. With no links at all, every share is therefore 1
    // and each star takes the top of its range.
    const double own = found != degree.end() ? static_cast<double>(found->second) : 1.0;
    const StarLabel* entry = label_of(labels, name);
    if (entry != nullptr) ++kind_counts[entry->kind];
    nodes.push_back(node_object(graph, name, entry, std::min(own / static_cast<double>(greatest), 1.0)));
  }

  Json link_array = Json::array();
  link_array.get_ref<Json::array_t&>().reserve(links.size());
  for (const auto& [source, target] : links) link_array.push_back(link_object(graph, source, target, labels));

  StarMapData data;
  data.graph_data = {{"links", std::move(link_array)}, {"nodes", std::move(nodes)}};
  data.legend.assign(kind_counts.begin(), kind_counts.end());
  // The counts come from an unordered map, so the tie on the kind's name is what makes the legend
  // order repeatable.
  std::sort(data.legend.begin(), data.legend.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return data;
}

}  // namespace zeph
