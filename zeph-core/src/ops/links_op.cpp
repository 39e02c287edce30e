// concepts and resolve: read-only questions to the link index of the cached graph.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "ingest/names.h"
#include "links/link_index.h"
#include "ops/library_cache.h"
#include "ops/operations.h"

namespace zeph {

namespace {

// Answers questions about links between documents from a graph held in the library cache. Both
// operations take the graph, get its link index through link_index_of and pass raw link text to
// resolve_link_target. op_concepts gathers the link texts that lead to no document and groups them
// by slug, while op_resolve maps requested texts to the paths of the documents they reach. Neither
// writes to the graph or the library file.
struct Concept {
  std::string name;
  std::string key;
  std::vector<std::string> refs;
};

// The link index of a cached graph, built once per graph: documents ask to resolve their links
// each time they are shown, and the index of 10,000 documents takes some 40 ms to build.
std::shared_ptr<const LinkIndex> link_index_of(const SharedGraph& graph) {
  // The memo is static, so both operations draw on it and the one that asks second for a graph
  // finds the index ready.
  static GraphMemo<LinkIndex> memo;
  return memo.get(graph, build_link_index);
}

}  // namespace

OpResult op_concepts(const std::string& library_file, const Json&) {
  auto cached = cached_graph(library_file);
  if (!cached.ok()) return OpResult::failure(cached.error());
  const Graph& graph = *cached.value();
  // Holding the shared pointer in a local keeps the index alive for as long as the reference below
  // is used.
  const auto shared_index = link_index_of(cached.value());
  const LinkIndex& index = *shared_index;

  std::vector<Concept> concepts;
  // Maps a slug to a position in concepts, not to a pointer, because push_back may move the
  // elements.
  std::unordered_map<std::string, std::size_t> by_key;
  // Node keys are ordered, so the documents form one run: lower_bound jumps to its start and the
  // first key without the prefix ends it.
  for (auto it = graph.nodes.lower_bound("doc_"); it != graph.nodes.end() && it->first.starts_with("doc_"); ++it) {
    const Json& metadata = it->second.metadata;
    if (!metadata.is_object()) continue;
    const auto path = metadata.find("path");
    const auto links = metadata.find("links");
    if (path == metadata.end() || links == metadata.end() || !path->is_string() || !links->is_string()) continue;
    const std::string& doc_path = path->get_ref<const std::string&>();
    for (const std::string& piece : split_pipe_list(links->get_ref<const std::string&>())) {
      const auto target = resolve_link_target(index, piece);
      if (!target || target->resolved) continue;
      std::string key = slugify(piece);
      // The size is the position a new concept will take. With two concepts held, a fresh slug
      // gets 2; a repeated slug keeps its old position, and the concept keeps the spelling seen
      // first.
      auto [slot, fresh] = by_key.try_emplace(key, concepts.size());
      if (fresh) concepts.push_back(Concept{piece, std::move(key), {}});
      std::vector<std::string>& refs = concepts[slot->second].refs;
      // A document that names the same concept twice is listed, and so counted, once.
      if (std::find(refs.begin(), refs.end(), doc_path) == refs.end()) refs.push_back(doc_path);
    }
  }
  std::sort(concepts.begin(), concepts.end(), [](const Concept& x, const Concept& y) {
    if (x.refs.size() != y.refs.size()) return x.refs.size() > y.refs.size();
    return x.name < y.name;
  });
  Json list = Json::array();
  for (Concept& item : concepts) {
    Json entry = Json::object();
    // The count must be read before refs is moved out below.
    entry["count"] = item.refs.size();
    entry["key"] = std::move(item.key);
    entry["name"] = std::move(item.name);
    entry["refs"] = std::move(item.refs);
    list.push_back(std::move(entry));
  }
  Json reply = Json::object();
  reply["concepts"] = std::move(list);
  return OpResult::success(std::move(reply));
}

OpResult op_resolve(const std::string& library_file, const Json& request) {
  auto cached = cached_graph(library_file);
  if (!cached.ok()) return OpResult::failure(cached.error());
  const Graph& graph = *cached.value();
  const auto shared_index = link_index_of(cached.value());
  const LinkIndex& index = *shared_index;
  Json resolved = Json::object();
  if (const Json* targets = member(request, "targets"); targets != nullptr && targets->is_array()) {
    for (const Json& target : *targets) {
      if (!target.is_string()) continue;
      const std::string& text = target.get_ref<const std::string&>();
      // Stays null when the text reaches no document or the node has no text path, so a string
      // target still gets an entry in the reply.
      Json value = nullptr;
      if (const auto found = resolve_link_target(index, text); found && found->resolved) {
        if (const auto node = graph.nodes.find(node_key(found->node_name)); node != graph.nodes.end()) {
          const auto path = node->second.metadata.find("path");
          if (path != node->second.metadata.end() && path->is_string()) value = *path;
        }
      }
      resolved[text] = std::move(value);
    }
  }
  Json reply = Json::object();
  reply["resolved"] = std::move(resolved);
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
