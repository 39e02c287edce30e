// migrate: stored absolute paths rewritten to portable ones, with the nodes named after them.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "doc/doc_statements.h"
#include "ingest/library_file.h"
#include "ingest/names.h"
#include "ops/operations.h"
#include "ops/roots.h"
#include "ops/tension.h"

namespace zeph {

namespace {

struct MappingEntry {
  std::string from;
  std::string to;
};

using Mapping = std::vector<MappingEntry>;

std::optional<MappingEntry> parse_mapping_entry(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto from = value.find("from");
  const auto to = value.find("to");
  if (from == value.end() || to == value.end() || !from->is_string() || !to->is_string()) return std::nullopt;
  MappingEntry entry{from->get<std::string>(), to->get<std::string>()};
  while (!entry.from.empty() && (entry.from.back() == '/' || entry.from.back() == '\\')) entry.from.pop_back();
  while (entry.to.ends_with('/')) entry.to.pop_back();
  if (entry.from.empty() || !entry.to.starts_with("zeph://") || entry.to == "zeph://") return std::nullopt;
  return entry;
}

Mapping parse_mapping(const Json& request) {
  Mapping mapping;
  const Json* list = member(request, "mapping");
  if (list == nullptr || !list->is_array()) return mapping;
  for (const Json& item : *list) {
    if (auto entry = parse_mapping_entry(item)) mapping.push_back(std::move(*entry));
  }
  // apply_mapping takes the first match, so the longest from goes first: with /a and /a/b both
  // mapped, /a/b/c.md follows /a/b. Entries of equal length keep the request's order.
  std::stable_sort(mapping.begin(), mapping.end(),
                   [](const MappingEntry& x, const MappingEntry& y) { return x.from.size() > y.from.size(); });
  return mapping;
}

std::optional<std::string> apply_mapping(const Mapping& mapping, std::string_view text) {
  // A portable text is left alone, so migrating a second time does not rewrite it; nullopt tells
  // the caller to keep what it has.
  if (text.starts_with("zeph://")) return std::nullopt;
  for (const MappingEntry& entry : mapping) {
    if (!text.starts_with(entry.from)) continue;
    // The prefix has to end at a separator: /a/no matches /a/no/x.md but not /a/notes/x.md.
    if (text.size() > entry.from.size() && text[entry.from.size()] != '/' && text[entry.from.size()] != '\\') continue;
    std::string_view rest = text.substr(entry.from.size());
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    if (rest.empty()) return entry.to;
    std::string tail(rest);
    std::replace(tail.begin(), tail.end(), '\\', '/');
    return entry.to + "/" + tail;
  }
  return std::nullopt;
}

struct Plan {
  std::map<std::string, std::string> renames;  // old name -> new name; applied in this order
  // Keyed by the old node name, so these have to be applied before the renames.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> updates;
  std::uint64_t docs = 0;
  std::uint64_t roots = 0;
  std::uint64_t tensions = 0;
};

std::string text_or(const Json& metadata, const char* key, std::string fallback) {
  const auto it = metadata.find(key);
  return it != metadata.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only reads the graph; op_migrate applies the result. A document or root without a text path, or
// whose path no entry matches, gets no rename and is not counted.
Plan plan_migration(const Graph& graph, const Mapping& mapping) {
  Plan plan;
  for (const auto& [key, node] : graph.nodes) {
    if (!node.metadata.is_object()) continue;
    const bool doc = key.starts_with("doc_");
    if (doc || key.starts_with("root_")) {
      const auto path = node.metadata.find("path");
      if (path == node.metadata.end() || !path->is_string()) continue;
      const std::string& old_path = path->get_ref<const std::string&>();
      const auto new_path = apply_mapping(mapping, old_path);
      if (!new_path) continue;
      if (doc) {
        plan.renames[node.name] = doc_node_name(*new_path);
        // Documents of one folder produce the same entry, which the map holds once. The name is
        // worked out from the path alone, so the graph need not have such a node.
        plan.renames["folder_" + slugify(path_folder(old_path))] = "folder_" + slugify(path_folder(*new_path));
        ++plan.docs;
      } else {
        plan.renames[node.name] = "root_" + slugify(*new_path);
        ++plan.roots;
      }
      plan.updates.push_back({node.name, {{"path", *new_path}}});
    } else if (key.starts_with("tension_")) {
      const std::string a = text_or(node.metadata, "a", "");
      const std::string b = text_or(node.metadata, "b", "");
      const std::string kind = text_or(node.metadata, "kind", "contradicts");
      const auto new_a = apply_mapping(mapping, a);
      const auto new_b = apply_mapping(mapping, b);
      if (!new_a && !new_b) continue;
      const std::string side_a = new_a.value_or(a);
      const std::string side_b = new_b.value_or(b);
      // The name is derived from both sides and the kind, so one rewritten side is enough to
      // change it; the other side keeps its text.
      plan.renames[node.name] = tension_id(side_a, side_b, kind);
      plan.updates.push_back({node.name, {{"a", side_a}, {"b", side_b}}});
      ++plan.tensions;
    }
  }
  return plan;
}

}  // namespace

OpResult op_migrate(const std::string& library_file, const Json& request) {
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();
  const Mapping mapping = parse_mapping(request);
  const Plan plan = plan_migration(graph, mapping);

  Json reply = Json::object();
  reply["docs"] = plan.docs;
  reply["roots"] = plan.roots;
  reply["tensions"] = plan.tensions;
  // Nothing matched, so the operation answers before any file is written.
  if (plan.renames.empty()) {
    reply["edges"] = 0;
    reply["noop"] = true;
    return OpResult::success(std::move(reply));
  }

  for (const auto& [name, attributes] : plan.updates) {
    Node& node = graph.nodes.at(node_key(name));
    for (const auto& [attribute, text] : attributes) node.metadata[attribute] = text;
  }
  // Take every renamed node out first, so that a new name equal to another old name is safe.
  std::vector<Node> moved;
  for (const auto& [old_name, new_name] : plan.renames) {
    const auto node = graph.nodes.find(node_key(old_name));
    // A planned folder name may have no node in the graph.
    if (node == graph.nodes.end()) continue;
    Node taken = std::move(node->second);
    graph.nodes.erase(node);
    taken.name = new_name;
    moved.push_back(std::move(taken));
  }
  for (Node& node : moved) {
    // The key is computed in its own statement because the next call moves the node, name
    // included.
    std::string key = node_key(node.name);
    insert_node(graph, std::move(key), std::move(node));
  }

  std::unordered_map<std::string, std::string> by_key;
  // Edge ends are looked up by node_key, the same form the node map uses, rather than by their raw
  // text.
  for (const auto& [old_name, new_name] : plan.renames) by_key.emplace(node_key(old_name), new_name);
  std::uint64_t edges = 0;
  for (Edge& edge : graph.edges) {
    bool touched = false;
    for (std::string* end : {&edge.source, &edge.target}) {
      if (const auto found = by_key.find(node_key(*end)); found != by_key.end()) {
        *end = found->second;
        touched = true;
      }
    }
    // An edge counts once even when both of its ends were renamed.
    if (touched) ++edges;
  }
  rebuild_edge_index(graph);
  reply["edges"] = edges;

  // Root nodes already carry their new paths here, and apply_mapping leaves those as they are; the
  // loop rewrites listed roots that are still in the old form.
  std::vector<std::string> roots = list_roots(graph, library_file);
  for (std::string& root : roots) {
    if (auto rewritten = apply_mapping(mapping, root)) root = std::move(*rewritten);
  }
  // The roots file goes first: if writing it fails, the operation returns before the library file
  // is saved.
  if (auto written = write_roots_json(library_file, std::move(roots)); !written.ok())
    return OpResult::failure(written.error());
  if (auto saved = save_graph(graph, library_file); !saved.ok()) return OpResult::failure(saved.error());
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
