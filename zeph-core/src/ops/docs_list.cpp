/*
 * Turns a graph into the sorted document list and serves it as the `load` reply. docs_list
 * collects the nodes that have a text path, gathers the links between them, sorts by path and
 * builds one JSON entry for each. Until the entries are built, documents and links are only
 * pointers into the graph, which must therefore stay alive and unchanged. op_load fetches the
 * cached graph, and load_reply ties the finished reply to it so that callers can share one copy.
 */
#include "ops/docs_list.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "ingest/names.h"
#include "ops/library_cache.h"

namespace zeph {

namespace {

struct Document {
  std::string key;  // node_key of the node's name
  const Node* node;
  const std::string* path;
};

const std::string* document_path(const std::string& key, const Node& node) {
  if (!key.starts_with("doc_") || !node.metadata.is_object()) return nullptr;
  const auto it = node.metadata.find("path");
  if (it == node.metadata.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// The action must be the text "links_to" exactly; an edge with another action, such as "tagged",
// or with none is not a link.
bool is_link(const Edge& edge) {
  if (!edge.modifiers.is_object()) return false;
  const auto action = edge.modifiers.find("action");
  return action != edge.modifiers.end() && action->is_string() && action->get_ref<const std::string&>() == "links_to";
}

// Accepts a number or a text that parses as one: 1 gives 1.0 and "0.75" gives 0.75. A missing
// value, "high", an empty text or a boolean gives null.
Json confidence_of(const Json& metadata) {
  const auto it = metadata.find("user_confidence");
  if (it == metadata.end()) return nullptr;
  std::optional<double> value;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
    value = parse_decimal(it->get_ref<const std::string&>());
  }
  // JSON has no way to write infinity or NaN, so these become null as well.
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

Json links_json(std::vector<const std::string*>& links) {
  // The strings are compared, not the pointers, so equal paths end up side by side. std::unique
  // drops only neighbours and depends on this order: b, a, b becomes a, b.
  std::sort(links.begin(), links.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  links.erase(
      std::unique(links.begin(), links.end(), [](const std::string* a, const std::string* b) { return *a == *b; }),
      links.end());
  Json list = Json::array();
  for (const std::string* link : links) list.push_back(*link);
  return list;
}

Json entry_of(const Document& document, std::vector<const std::string*>& links) {
  const Json& metadata = document.node->metadata;
  const std::string& path = *document.path;
  std::string title = node_attr_str(metadata, "title");
  if (title.empty()) title = path_file_name(path);
  TagsAndCategory tags = effective_tags_category(metadata);

  Json entry = Json::object();
  entry["path"] = path;
  entry["title"] = std::move(title);
  entry["folder"] = path_folder(path);
  entry["tags"] = std::move(tags.tags);
  entry["category"] = tags.category ? Json(std::move(*tags.category)) : Json(nullptr);
  entry["links"] = links_json(links);
  entry["confidence"] = confidence_of(metadata);
  return entry;
}

}  // namespace

Json docs_list(const Graph& graph) {
  std::vector<Document> documents;
  for (const auto& [key, node] : graph.nodes) {
    if (const std::string* path = document_path(key, node)) documents.push_back({node_key(node.name), &node, path});
  }
  // The keys are views into the strings of `documents`, so this map is filled only after that
  // vector has stopped growing; a reallocation would leave them dangling. If two documents share a
  // key, emplace keeps the first.
  std::unordered_map<std::string_view, std::size_t> index_by_key;
  index_by_key.reserve(documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) index_by_key.emplace(documents[i].key, i);

  // Outgoing links by document; only lists kept under document names are ever read.
  std::vector<std::vector<const std::string*>> links(documents.size());
  if (!documents.empty()) {
    std::string target_buffer;
    std::string source_buffer;
    for (const Edge& edge : graph.edges) {
      if (!is_link(edge)) continue;
      // A link whose target is not a listed document is dropped here, so a reply never names a
      // path that has no entry.
      const auto target = index_by_key.find(node_key_view(edge.target, target_buffer));
      if (target == index_by_key.end()) continue;
      const auto source = index_by_key.find(node_key_view(edge.source, source_buffer));
      if (source != index_by_key.end()) links[source->second].push_back(documents[target->second].path);
    }
  }

  std::vector<std::size_t> order(documents.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are sorted instead of the documents, so links[i] still belongs to documents[i]. The
  // stable sort keeps documents with equal paths in node order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return *documents[a].path < *documents[b].path; });

  Json docs = Json::array();
  docs.get_ref<Json::array_t&>().reserve(documents.size());
  for (std::size_t i : order) docs.push_back(entry_of(documents[i], links[i]));
  return docs;
}

std::shared_ptr<const Json> load_reply(const std::shared_ptr<const Graph>& shared) {
  // The last reply and the cached graph it was built from.
  static GraphMemo<Json> memo;
  return memo.get(shared, [](const Graph& graph) {
    Json reply = Json::object();
    reply["docs"] = docs_list(graph);
    return reply;
  });
}

std::shared_ptr<const Json> shared_docs(const std::shared_ptr<const Json>& listed) {
  // The new pointer refers to the "docs" member but shares ownership of the whole reply, so
  // nothing is copied and the reply lives as long as the list is held.
  return std::shared_ptr<const Json>(listed, &listed->at("docs"));
}

OpResult op_load(const std::string& library_file, const Json&) {
  auto graph = cached_graph(library_file);
  if (!graph.ok()) return OpResult::failure(graph.error());
  return OpResult::success_sharing(load_reply(graph.value()), "docs");
}

}  // namespace zeph
