// tension: relations the user marks between two documents; list, mark, resolve, delete.
#include <algorithm>

#include <fmt/format.h>

#include "ingest/library_file.h"
#include "ingest/names.h"
#include "ops/doc_lookup.h"
#include "ops/library_cache.h"
#include "ops/operations.h"
#include "ops/tension.h"
#include "runel/statement.h"

namespace zeph {

// Sides "b", "a" and sides "a", "b" both hash "a|b|contradicts", so marking a pair again reaches
// the same node. The kind is part of the text, so one pair can hold a tension of each kind.
std::string tension_id(std::string_view a, std::string_view b, std::string_view kind) {
  const bool swap = b < a;
  const std::string_view lo = swap ? b : a;
  const std::string_view hi = swap ? a : b;
  return "tension_" + short_hash(fmt::format("{}|{}|{}", lo, hi, kind));
}

namespace {

// Turns an absent attribute into null, so each listed entry has the same keys. The metadata must
// be an object.
Json attribute_or_null(const Json& metadata, const char* key) {
  const auto it = metadata.find(key);
  return it == metadata.end() ? Json(nullptr) : *it;
}

// The key must exist, since operator[] on a const Json does not insert it; list_tensions fills in
// both sides before sorting. A side that is not a string sorts as empty text.
std::string sort_text(const Json& entry, const char* key) {
  const Json& value = entry[key];
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool tension_entry_order(const Json& x, const Json& y) {
  const std::string xa = sort_text(x, "a");
  const std::string ya = sort_text(y, "a");
  if (xa != ya) return xa < ya;
  return sort_text(x, "b") < sort_text(y, "b");
}

// Edges hold node names while the caller passes a key, so both ends go through node_key before
// they are compared.
bool edge_avoids_node(const std::string& key, const Edge& edge) {
  return node_key(edge.source) != key && node_key(edge.target) != key;
}

Json list_tensions(const Graph& graph, bool all) {
  std::vector<Json> entries;
  for (auto it = graph.nodes.lower_bound("tension_"); it != graph.nodes.end() && it->first.starts_with("tension_");
       ++it) {
    const Json& metadata = it->second.metadata;
    if (!metadata.is_object()) continue;
    const auto a = metadata.find("a");
    // A node without a non-empty text in a is not listed, even when all is set; the other
    // attributes may be missing.
    if (a == metadata.end() || !a->is_string() || a->get_ref<const std::string&>().empty()) continue;
    if (!all) {
      const auto status = metadata.find("status");
      // Without all, a missing or non-text status hides the entry just as "resolved" does.
      if (status == metadata.end() || !status->is_string() || status->get_ref<const std::string&>() != "unresolved")
        continue;
    }
    Json entry = Json::object();
    entry["a"] = *a;
    entry["b"] = attribute_or_null(metadata, "b");
    entry["id"] = it->second.name;
    entry["kind"] = attribute_or_null(metadata, "kind");
    const auto note = metadata.find("note");
    // An absent note is reported as empty text, unlike the other optional attributes, which become
    // null.
    entry["note"] = note == metadata.end() ? Json("") : *note;
    entry["status"] = attribute_or_null(metadata, "status");
    entries.push_back(std::move(entry));
  }
  // Entries with equal sides, such as two kinds for one pair, keep their node key order.
  std::stable_sort(entries.begin(), entries.end(), tension_entry_order);
  Json reply = Json::object();
  reply["tensions"] = std::move(entries);
  return reply;
}

// The sides, kind and note are stored exactly as sent: a sanitized side would never match its
// document again.
Json mark_tension(Graph& graph, const Json& request) {
  const std::string a = text_member(request, "a");
  const std::string b = text_member(request, "b");
  std::string kind = text_member(request, "kind");
  if (kind.empty()) kind = "contradicts";
  const std::string note = text_member(request, "note");
  // Computed after the default is filled in, so leaving kind out and sending "contradicts" give
  // the same id.
  const std::string id = tension_id(a, b, kind);

  Json attributes = Json::object();
  attributes["a"] = a;
  attributes["b"] = b;
  attributes["kind"] = kind;
  // Marking a resolved tension again therefore opens it again under the same id.
  attributes["status"] = "unresolved";
  if (!note.empty()) attributes["note"] = note;
  set_node_properties(graph, id, std::nullopt, attributes);

  // Each side that names a known document gets an edge to the tension node. A side without a
  // document gets no edge, but its text stays in the node.
  for (const std::string* side : {&a, &b}) {
    if (const auto doc = find_doc_by_path(graph, *side))
      apply_statements(graph, fmt::format(R"([{}] -> [{}] ::mod(action="in_tension"))", *doc, id), now_secs());
  }
  Json reply = Json::object();
  reply["a"] = a;
  reply["b"] = b;
  reply["id"] = id;
  reply["kind"] = kind;
  reply["status"] = "unresolved";
  return reply;
}

}  // namespace

// A list reads the cached graph; a change is made on a copy of it, which then serves the next reads.
OpResult op_tension(const std::string& library_file, const Json& request) {
  auto cached = cached_graph(library_file);
  if (!cached.ok()) return OpResult::failure(cached.error());
  const std::string op = text_member(request, "op");
  // An absent or unknown op is answered as a list and changes nothing.
  if (op != "mark" && op != "resolve" && op != "delete")
    return OpResult::success(list_tensions(*cached.value(), true_member(request, "all")));
  Graph graph = *cached.value();
  // The copy is complete, so this reference to the cached graph is given up; cached must not be
  // read below this point.
  cached.value().reset();
  // Moves the graph out, so it can run only once per request, after the last change to the graph
  // and with the reply already built.
  const auto save = [&](Json reply) {
    if (auto saved = save_and_keep(std::move(graph), library_file); !saved.ok())
      return OpResult::failure(saved.error());
    return OpResult::success(std::move(reply));
  };

  if (op == "mark") return save(mark_tension(graph, request));

  const std::string id = text_member(request, "id");
  Json reply = Json::object();
  if (op == "resolve") {
    const auto node = graph.nodes.find(node_key(id));
    // An unknown id is a normal reply with resolved false, not a failure, and nothing is saved.
    if (node == graph.nodes.end()) {
      reply["reason"] = "not found";
      reply["resolved"] = false;
      return OpResult::success(std::move(reply));
    }
    Json& metadata = node->second.metadata;
    // Metadata of another type is replaced by an empty object, so that the status can be assigned
    // by key.
    if (!metadata.is_object()) metadata = Json::object();
    metadata["status"] = "resolved";
    if (const Json* by = member(request, "resolved_by"); by != nullptr && by->is_string())
      metadata["resolved_by"] = *by;
    reply["id"] = id;
    reply["resolved"] = true;
    return save(std::move(reply));
  }
  // op == "delete"
  const std::string key = node_key(id);
  const bool existed = graph.nodes.erase(key) != 0;
  const std::size_t before = graph.edges.size();
  // Edges are removed even when the node itself was not found, so leftovers that point to this id
  // go too.
  std::erase_if(graph.edges, [&](const Edge& edge) { return !edge_avoids_node(key, edge); });
  // Erasing shifts the positions of the remaining edges, so the index is built again, but only if
  // an edge was removed.
  if (graph.edges.size() != before) rebuild_edge_index(graph);
  reply["deleted"] = existed;
  reply["id"] = id;
  // Saves even when the node did not exist; deleted is then false.
  return save(std::move(reply));
}

}  // namespace zeph
