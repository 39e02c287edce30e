// unchart: one root out of the library, with the documents that no other root holds.
#include <algorithm>

#include "ingest/library_file.h"
#include "ingest/names.h"
#include "ingest/prune.h"
#include "links/link_index.h"
#include "ops/doc_lookup.h"
#include "ops/operations.h"
#include "ops/roots.h"

namespace zeph {

namespace {

// A text made only of slashes becomes empty, so a request for "/" ends up like a request with no
// root.
std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Counts the root itself as well as what lies below it. The equality test trims the root first, so
// "/notes/" also covers the path "/notes".
bool within(std::string_view path, std::string_view root) {
  return path == without_trailing_slashes(root) || lies_below(path, root);
}

}  // namespace

OpResult op_unchart(const std::string& library_file, const Json& request) {
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();
  const std::string requested(without_trailing_slashes(text_member(request, "root")));
  const std::vector<std::string> roots = list_roots(graph, library_file);

  std::vector<std::string> remaining;
  // Both sides are compared without trailing slashes, so a listed "/notes/" is left out when
  // "/notes" is asked for.
  for (const std::string& root : roots) {
    if (without_trailing_slashes(root) != requested) remaining.push_back(root);
  }
  Json reply = Json::object();
  // With no root named, or none that matched, the reply is still a success with a null root, and
  // nothing is written.
  if (requested.empty() || remaining.size() == roots.size()) {
    reply["removed"] = 0;
    reply["removed_paths"] = Json::array();
    reply["root"] = nullptr;
    reply["roots"] = roots;
    return OpResult::success(std::move(reply));
  }

  remove_node(graph, "root_" + slugify(requested));
  // Until save_graph the node removal exists only in memory, so a failure here leaves the saved
  // graph as it was.
  if (auto written = write_roots_json(library_file, remaining); !written.ok())
    return OpResult::failure(written.error());

  std::vector<std::string> names;
  std::vector<std::string> paths;
  // Names are gathered first and removed after the loop, because removal would change the map
  // being walked.
  for (const auto& [key, node] : graph.nodes) {
    const std::string* path = doc_path(key, node);
    if (path == nullptr || !within(*path, requested)) continue;
    // Roots can nest: with "/a" removed and "/a/b" remaining, "/a/b/x.md" stays and "/a/y.md"
    // goes.
    const bool kept =
        std::any_of(remaining.begin(), remaining.end(), [&](const std::string& other) { return within(*path, other); });
    if (kept) continue;
    names.push_back(node.name);
    paths.push_back(*path);
  }
  remove_docs(graph, names);
  std::sort(paths.begin(), paths.end());

  resolve_links(graph);
  prune_orphans(graph);
  if (auto saved = save_graph(graph, library_file); !saved.ok()) return OpResult::failure(saved.error());

  reply["removed"] = paths.size();
  reply["removed_paths"] = paths;
  reply["root"] = requested;
  reply["roots"] = remaining;
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
