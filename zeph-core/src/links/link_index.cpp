/*
 * Turns the link texts stored on documents into links_to edges. An index from lower-cased names to
 * document nodes is built first, each link text is looked up in it, and a text without a match
 * leads to a placeholder node. Rewriting removes the old links_to edges of the scanned documents,
 * works out the new statements in parallel and applies them on one thread.
 */
#include "links/link_index.h"

#include <unordered_set>

#include <fmt/format.h>

#include "doc/analysis.h"
#include "doc/doc_statements.h"
#include "ingest/names.h"
#include "portable/parallel_work.h"
#include "runel/statement.h"
#include "text/utf8.h"

namespace zeph {

namespace {

// try_emplace leaves an existing key alone, so the order of the calls decides who owns a name.
// Blank candidates claim nothing.
void claim(LinkIndex& index, std::string_view candidate, const std::string& node_name) {
  std::string key = kova::text::unicode_lower(kova::text::trim_white_space(candidate));
  if (!key.empty()) index.try_emplace(std::move(key), node_name);
}

bool is_links_to(const Edge& edge) {
  if (!edge.modifiers.is_object()) return false;
  const auto action = edge.modifiers.find("action");
  // The type is tested first because get_ref throws on a value that is not a string.
  return action != edge.modifiers.end() && action->is_string() && action->get_ref<const std::string&>() == "links_to";
}

}  // namespace

// If two documents share a name, the one met first in graph.nodes gets it. Nodes without a text
// path are left out, even as owners of an alias.
LinkIndex build_link_index(const Graph& graph) {
  LinkIndex index;
  std::vector<const Node*> documents;
  for (const auto& [key, node] : graph.nodes) {
    if (!key.starts_with("doc_") || !node.metadata.is_object()) continue;
    const auto path = node.metadata.find("path");
    if (path == node.metadata.end() || !path->is_string()) continue;
    documents.push_back(&node);
    const std::string file = path_file_name(path->get_ref<const std::string&>());
    if (const auto title = node.metadata.find("title"); title != node.metadata.end() && title->is_string())
      claim(index, title->get_ref<const std::string&>(), node.name);
    claim(index, file, node.name);
    claim(index, strip_markdown_ext(file), node.name);
  }
  // Titles, file names and stems of every document come before any alias.
  for (const Node* node : documents) {
    const auto aliases = node->metadata.find("user_aliases");
    if (aliases == node->metadata.end() || !aliases->is_string()) continue;
    for (const std::string& alias : split_pipe_list(aliases->get_ref<const std::string&>()))
      claim(index, alias, node->name);
  }
  return index;
}

// The whole text is tried first, then its file name, then the stem. With a document at plan.md,
// "other/plan.md" misses as a whole and matches as "plan.md", while "plan.markdown" matches only
// by its stem "plan".
std::optional<LinkTarget> resolve_link_target(const LinkIndex& index, std::string_view target) {
  const std::string_view text = kova::text::trim_white_space(target);
  if (text.empty()) return std::nullopt;
  if (!index.empty()) {
    const std::string file = path_file_name(text);
    const std::string stem = strip_markdown_ext(file);
    for (std::string_view candidate : {text, std::string_view(file), std::string_view(stem)}) {
      if (candidate.empty()) continue;
      if (const auto found = index.find(kova::text::unicode_lower(candidate)); found != index.end())
        return LinkTarget{found->second, true};
    }
  }
  return LinkTarget{"linktarget_" + slugify(text), false};
}

void resolve_links(Graph& graph, const std::set<std::string>* only) {
  const LinkIndex index = build_link_index(graph);
  const std::vector<DocLinkSource> sources = doc_link_sources(graph, only);
  // The views point into sources, which must stay unchanged while this set is in use.
  std::unordered_set<std::string_view> scanned;
  scanned.reserve(sources.size());
  for (const DocLinkSource& source : sources) scanned.insert(source.node_key);

  const std::size_t before = graph.edges.size();
  std::string buffer;
  std::erase_if(graph.edges, [&](const Edge& edge) {
    return is_links_to(edge) && scanned.contains(node_key_view(edge.source, buffer));
  });
  // Erasing moves the later edges to new positions, so an index of positions would be stale.
  if (graph.edges.size() != before) rebuild_edge_index(graph);

  // Each document's link statements are worked out on several threads from the index alone;
  // they are then applied one after the other in document order, as if made one by one.
  std::vector<std::vector<Statement>> statements(sources.size());
  // The workers only read the graph and the index, and each writes to its own slot in statements,
  // so no lock is needed. Changing the graph in here would break that.
  parallel_for(sources.size(), [&](std::size_t i) {
    const DocLinkSource& source = sources[i];
    // A document without links was still scanned above, so its old links_to edges are gone by now.
    if (!source.links) return;
    const auto node = graph.nodes.find(source.node_key);
    if (node == graph.nodes.end()) return;
    const std::string& doc = node->second.name;
    for (const std::string& piece : split_pipe_list(*source.links)) {
      const std::optional<LinkTarget> target = resolve_link_target(index, piece);
      if (!target) continue;
      const std::string_view modifiers =
          target->resolved ? R"(action="links_to")" : R"(action="links_to", status="unresolved")";
      for (Statement& statement :
           parse_statements(fmt::format("[{}] -> [{}] ::mod({})", doc, target->node_name, modifiers)))
        statements[i].push_back(std::move(statement));
    }
  });
  std::size_t count = 0;
  for (const std::vector<Statement>& of_document : statements) count += of_document.size();
  graph.edges.reserve(graph.edges.size() + count);  // at most one edge each, without moving the others again
  for (std::vector<Statement>& of_document : statements) {
    // Applying changes the graph and has to stay on one thread; going through the slots in order
    // keeps the result independent of thread timing.
    for (Statement& statement : of_document) apply_statement(graph, std::move(statement), now_secs());
  }
}

}  // namespace zeph
