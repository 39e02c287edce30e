// What the star map draws: the stars and links chosen from the library graph, their labels and
// kinds, the folder skeleton and the links that stand for open tensions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "ingest/graph.h"

namespace zeph {

struct StarLabel {
  std::string label;
  std::string kind;
};

// node_key -> label and kind.
using StarLabels = std::unordered_map<std::string, StarLabel>;
using LinkPairs = std::vector<std::pair<std::string, std::string>>;

struct StarSelection {
  std::vector<std::string> names;  // as written, without repeats
  LinkPairs links;
};

// The stored paths of the roots, in key order; the root nodes leave the graph, their edges stay.
std::vector<std::string> root_folders(Graph& graph);

StarLabels star_labels(const Graph& graph);

// Every node in key order and every edge in edge order.
StarSelection whole_library(const Graph& graph);

// The centre document (by stored path) and every name at most two edges away; nothing when no
// document has that path.
std::optional<StarSelection> ego_neighbourhood(const Graph& graph, std::string_view centre_path);

// The pair of every edge whose two ends are both in `names`, in edge order.
LinkPairs visible_links(const std::vector<Edge>& edges, const std::unordered_set<std::string>& names);

// Hangs every shown document in the chain of its folders up to its root.
void folder_skeleton(const Graph& graph, const std::vector<std::string>& roots, StarSelection& selection,
                     StarLabels& labels);

// The renderer refuses a link whose end is no star, and then draws nothing at all.
void drop_links_without_stars(StarSelection& selection);

// Open tensions between drawn documents become direct links; tension nodes and their links go.
void tension_links(const Graph& graph, Json& graph_data);

}  // namespace zeph
