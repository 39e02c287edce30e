/*
 * Keeps the roots of a library in two places, root nodes in the graph and a JSON array in a side
 * file, and lists them as one sorted set. Reading the side file is lenient, so unusable content
 * leaves just the roots from the graph. Writing is strict and reports a failure instead of storing
 * a partial list.
 */
#include "ops/roots.h"

#include <algorithm>
#include <set>

#include "base/file_io.h"
#include "base/json_text.h"
#include "ingest/names.h"
#include "json/limited_json.h"
#include "ops/library_cache.h"

namespace zeph {

namespace {

std::string roots_file(const std::string& library_file) { return library_file + ".roots.json"; }

// std::unique drops only adjacent repeats, so the sort has to come first.
void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace

std::vector<std::string> root_paths(const Graph& graph) {
  std::vector<std::string> paths;
  // Node keys are ordered, so those with this prefix form one run, and the first other key ends
  // it.
  for (auto it = graph.nodes.lower_bound("root_"); it != graph.nodes.end() && it->first.starts_with("root_"); ++it) {
    const Json& metadata = it->second.metadata;
    if (!metadata.is_object()) continue;
    if (const auto path = metadata.find("path"); path != metadata.end() && path->is_string())
      paths.push_back(path->get<std::string>());
  }
  sort_unique(paths);
  return paths;
}

// The exact text goes into the metadata: a sanitized copy would never match the root again.
void add_root_node(Graph& graph, std::string_view root) {
  Json properties = Json::object();
  properties["path"] = std::string(root);
  // The slug decides the node, so roots with the same node key share it and the later path
  // replaces the earlier one.
  set_node_properties(graph, "root_" + slugify(root), std::nullopt, properties);
}

std::vector<std::string> list_roots(const Graph& graph, const std::string& library_file) {
  std::vector<std::string> roots = root_paths(graph);
  if (const auto content = read_whole_file(roots_file(library_file))) {
    // A malformed side file contributes nothing.
    const Json listed = kova::parse_json_limited(*content).value_or(nullptr);
    if (listed.is_array()) {
      for (const Json& item : listed) {
        if (item.is_string()) roots.push_back(item.get<std::string>());
      }
    }
  }
  sort_unique(roots);
  return roots;
}

Status write_roots_json(const std::string& library_file, std::vector<std::string> roots) {
  sort_unique(roots);
  std::string content;
  try {
    content = compact_json(Json(roots));
  } catch (const Json::exception& error) {
    return Failure{error.what()};
  }
  // Reached only once the whole text is serialised, so a Json exception leaves the existing side
  // file untouched.
  return replace_file(roots_file(library_file), content);
}

bool lies_below(std::string_view path, std::string_view root) {
  while (root.ends_with('/')) root.remove_suffix(1);
  if (!path.starts_with(root)) return false;
  return path.size() > root.size() && path[root.size()] == '/';
}

OpResult op_roots(const std::string& library_file, const Json&) {
  auto graph = cached_graph(library_file);
  if (!graph.ok()) return OpResult::failure(graph.error());
  Json reply = Json::object();
  reply["roots"] = list_roots(*graph.value(), library_file);
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
