// How the chosen stars and links look: the page's graph data and the legend counts.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "ingest/graph.h"
#include "viz/star_selection.h"

namespace zeph {

struct StarMapData {
  Json graph_data;                                          // {"links": [...], "nodes": [...]}
  std::vector<std::pair<std::string, std::size_t>> legend;  // kind, count; most first, then by kind
};

// Neither adds nor drops a star or a link; names are looked up by their node_key.
StarMapData star_map_data(const Graph& graph, const std::vector<std::string>& names, const LinkPairs& links,
                          const StarLabels& labels);

// Half away from zero at `decimals` places.
double round_to(double value, int decimals);

}  // namespace zeph
