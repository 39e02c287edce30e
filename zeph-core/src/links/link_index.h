// Which document a link text names, and the links_to edges that follow from the documents' links.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ingest/graph.h"

namespace zeph {

// Lower-cased title, file name, file stem or alias -> document node name; first claim wins.
using LinkIndex = std::unordered_map<std::string, std::string>;

struct LinkTarget {
  std::string node_name;
  bool resolved = false;
};

LinkIndex build_link_index(const Graph& graph);

// Nothing for a text that is empty after trimming; a "linktarget_" placeholder when no key matches.
std::optional<LinkTarget> resolve_link_target(const LinkIndex& index, std::string_view target);

// Rewrites the links_to edges of every document, or of the documents whose node keys are in `only`.
void resolve_links(Graph& graph, const std::set<std::string>* only = nullptr);

}  // namespace zeph
