/*
 * Removes the documents stored under the requested paths and replies with how many path entries
 * matched. The library file is loaded, paths are mapped to document names, and those documents
 * leave the graph before links are resolved again and orphans pruned. A failed load or save is
 * returned as the result instead of a count.
 */
#include "ingest/library_file.h"
#include "ingest/prune.h"
#include "links/link_index.h"
#include "ops/doc_lookup.h"
#include "ops/operations.h"

namespace zeph {

OpResult op_remove(const std::string& library_file, const Json& request) {
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();

  std::vector<std::string> names;
  std::uint64_t removed = 0;
  if (const Json* paths = member(request, "paths"); paths != nullptr && paths->is_array()) {
    const auto by_path = first_doc_by_path(graph);
    for (const Json& path : *paths) {
      if (!path.is_string()) continue;
      const auto found = by_path.find(path.get_ref<const std::string&>());
      if (found == by_path.end()) continue;
      names.push_back(found->second);
      ++removed;
    }
  }
  remove_docs(graph, names);
  // With no match the library file is not rewritten, and the reply is still a success with removed
  // at 0.
  if (removed != 0) {
    resolve_links(graph);
    prune_orphans(graph);
    if (auto saved = save_graph(graph, library_file); !saved.ok()) return OpResult::failure(saved.error());
  }
  Json reply = Json::object();
  reply["removed"] = removed;
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
