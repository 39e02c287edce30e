/*
 * Chooses which stars and links the map shows and names their kinds. whole_library or
 * ego_neighbourhood makes a selection of names and links from the graph; star_labels gives the
 * labels. folder_skeleton then extends both with folder stars and parent links, and
 * drop_links_without_stars removes links that lost an end. tension_links works later, on the
 * finished graph data, and swaps tension nodes for direct links between documents. root_folders
 * changes the graph, so it has to run before whole_library if the root nodes are not to become
 * stars.
 */
#include "viz/star_selection.h"

#include <set>

#include "ingest/names.h"

namespace zeph {

namespace {

// Returns null if the value is not an object, the member is missing or it is not a string. The
// pointer refers into the object, so it ends with any change that removes the member.
const std::string* text_member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The nodes whose key begins with `prefix`, in key order.
template <class Visit>
void for_each_prefixed(const Graph& graph, std::string_view prefix, const Visit& visit) {
  // The keys are sorted, so those with the prefix stand together: the walk starts at the first and
  // stops at the first that differs.
  for (auto it = graph.nodes.lower_bound(std::string(prefix)); it != graph.nodes.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    visit(it->first, it->second);
  }
}

std::string folder_label(const std::string& folder) {
  std::string name = path_file_name(folder);
  // A folder without a last name part, such as a bare root, is labelled with its whole path.
  return name.empty() ? folder : name;
}

}  // namespace

// Takes the root nodes out of the graph and returns their paths in key order. A root node without
// a text path is removed too but gives no entry.
std::vector<std::string> root_folders(Graph& graph) {
  std::vector<std::string> roots;
  auto it = graph.nodes.lower_bound("root_");
  while (it != graph.nodes.end() && it->first.starts_with("root_")) {
    // The path is copied before the erase, which destroys the string it points to.
    if (const std::string* path = text_member(it->second.metadata, "path")) roots.push_back(*path);
    it = graph.nodes.erase(it);
  }
  return roots;
}

// Builds labels from document metadata: each document with a path also labels its folder, its tags
// and its category. Names that reduce to the same key share one entry, and the later document in
// key order sets its text.
StarLabels star_labels(const Graph& graph) {
  StarLabels labels;
  for_each_prefixed(graph, "doc_", [&](const std::string&, const Node& node) {
    const std::string* path = text_member(node.metadata, "path");
    if (path == nullptr) return;
    const std::string* title = text_member(node.metadata, "title");
    // A missing or empty title falls back to the file name.
    labels[node_key(node.name)] = {title != nullptr && !title->empty() ? *title : path_file_name(*path), "document"};
    const std::string folder = path_folder(*path);
    labels[node_key("folder_" + slugify(folder))] = {folder_label(folder), "folder"};
    const TagsAndCategory tagged = effective_tags_category(node.metadata);
    for (const std::string& tag : tagged.tags) labels[node_key("tag_" + slugify(tag))] = {tag, "tag"};
    if (tagged.category) labels[node_key("cat_" + slugify(*tagged.category))] = {*tagged.category, "category"};
  });
  for_each_prefixed(graph, "linktarget_", [&](const std::string& key, const Node& node) {
    // Keeps a label already made from a document, so a link target never replaces it.
    if (labels.contains(key)) return;
    std::string_view label = node.name;
    // Shows the bare target: "linktarget_x" is labelled "x". A name spelled differently from its
    // key may lack this exact prefix and is then kept whole.
    if (label.starts_with("linktarget_")) label.remove_prefix(std::string_view("linktarget_").size());
    labels.emplace(key, StarLabel{std::string(label), "unresolved"});
  });
  return labels;
}

// Takes the names from the nodes and the links from the edge list, unfiltered, so a link may name
// an end that is not a node.
StarSelection whole_library(const Graph& graph) {
  StarSelection selection;
  selection.names.reserve(graph.nodes.size());
  for (const auto& [key, node] : graph.nodes) selection.names.push_back(node.name);
  selection.links.reserve(graph.edges.size());
  for (const Edge& edge : graph.edges) selection.links.emplace_back(edge.source, edge.target);
  return selection;
}

// Finds the document at centre_path and returns everything within two links of it, following edges
// both ways. Returns nullopt if no document has exactly that path; a document without links gives
// a selection of itself alone.
std::optional<StarSelection> ego_neighbourhood(const Graph& graph, std::string_view centre_path) {
  const Node* centre = nullptr;
  for_each_prefixed(graph, "doc_", [&](const std::string&, const Node& node) {
    const std::string* path = text_member(node.metadata, "path");
    // The first match in key order wins. The walk still visits the remaining documents, but they
    // can no longer replace it.
    if (centre == nullptr && path != nullptr && *path == centre_path) centre = &node;
  });
  if (centre == nullptr) return std::nullopt;

  // Incoming edges by target key; outgoing ones come straight from the edge index.
  std::unordered_map<std::string, std::vector<std::size_t>> incoming;
  // The edge index is sorted by source, so finding the edges into a node would otherwise need a
  // full scan for each name.
  for (const auto& [pair, position] : graph.edge_index) incoming[pair.second].push_back(position);

  std::unordered_set<std::string> reached{centre->name};
  std::vector<std::string> frontier{centre->name};
  // Each pass expands only the names found in the one before. With links A-B, B-C and C-D,
  // starting at A reaches B, then C, and never D.
  for (int pass = 0; pass < 2 && !frontier.empty(); ++pass) {
    std::vector<std::string> next;
    const auto reach = [&](const std::string& name) {
      // insert reports whether the name is new, which keeps loops in the graph from expanding a
      // star twice.
      if (reached.insert(name).second) next.push_back(name);
    };
    for (const std::string& name : frontier) {
      const std::string key = node_key(name);
      // An empty second part sorts before every other, so this is the first pair with the key as
      // its source.
      for (auto it = graph.edge_index.lower_bound({key, std::string()});
           it != graph.edge_index.end() && it->first.first == key; ++it) {
        const Edge& edge = graph.edges[it->second];
        // The index works by key while names are compared exactly, so an edge whose name is only
        // spelled differently is not followed.
        if (edge.source == name) reach(edge.target);
      }
      if (const auto in = incoming.find(key); in != incoming.end()) {
        for (std::size_t position : in->second) {
          const Edge& edge = graph.edges[position];
          if (edge.target == name) reach(edge.source);
        }
      }
    }
    frontier = std::move(next);
  }

  StarSelection selection;
  // Filters all edges rather than just those walked, so links between two stars of the outer ring
  // are included.
  selection.links = visible_links(graph.edges, reached);
  // Copied from an unordered set, so the order of the names is unspecified.
  selection.names.assign(reached.begin(), reached.end());
  return selection;
}

// Keeps an edge only if both ends are in the set by exact name. Edge order and repeated pairs are
// preserved.
LinkPairs visible_links(const std::vector<Edge>& edges, const std::unordered_set<std::string>& names) {
  LinkPairs links;
  for (const Edge& edge : edges) {
    if (names.contains(edge.source) && names.contains(edge.target)) links.emplace_back(edge.source, edge.target);
  }
  return links;
}

namespace {

// The longest root that is the folder or one of its ancestors; the first of equal length wins.
const std::string* best_root(const std::vector<std::string>& roots, const std::string& folder) {
  const std::string* best = nullptr;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    // The "/" test keeps "/a/b" from counting as an ancestor of "/a/bc", and the size test before
    // it keeps the index in range.
    const bool under =
        folder == root || (folder.size() > root.size() && folder.starts_with(root) && folder[root.size()] == '/');
    if (under && (best == nullptr || root.size() > best->size())) best = &root;
  }
  return best;
}

// Lists the folder and its ancestors up to and including the root: "/n/a/b" under "/n" gives
// "/n/a/b", "/n/a", "/n". Without a root the chain is the folder alone.
std::vector<std::string> folder_chain(const std::string& folder, const std::string* root) {
  std::vector<std::string> chain{folder};
  if (root == nullptr) return chain;
  std::string current = folder;
  while (current != *root) {
    std::string parent = path_folder(current);
    // Stops at the top of the path, where there is no parent or the parent is the folder itself;
    // otherwise the loop could run forever.
    if (parent.empty() || parent == current) break;
    chain.push_back(parent);
    current = std::move(parent);
  }
  return chain;
}

}  // namespace

// Adds the folders between each selected document and its root, with a link from every child to
// its parent. Selection and labels are extended in place. A document directly in its root, or
// under no root, adds nothing.
void folder_skeleton(const Graph& graph, const std::vector<std::string>& roots, StarSelection& selection,
                     StarLabels& labels) {
  std::unordered_set<std::string> shown;
  // Compared by key, so a folder star already selected is linked to but not added again, and its
  // label is left alone.
  for (const std::string& name : selection.names) shown.insert(node_key(name));
  std::unordered_set<std::string> added;
  std::set<std::pair<std::string, std::string>> linked;

  const auto add_folder = [&](const std::string& folder) {
    std::string name = "folder_" + slugify(folder);
    std::string key = node_key(name);
    if (!shown.contains(key) && added.insert(key).second) {
      labels[key] = {folder_label(folder), "folder"};
      selection.names.push_back(name);
    }
    // Returns both forms: the name for the link, and the key for recognising links already made.
    return std::make_pair(std::move(name), std::move(key));
  };

  // Fixed before the loop because add_folder appends to the same list. The folders added there
  // need no visit, and indexing stays valid when the vector moves its storage.
  const std::size_t document_count = selection.names.size();
  for (std::size_t i = 0; i < document_count; ++i) {
    if (!selection.names[i].starts_with("doc_")) continue;
    const auto node = graph.nodes.find(node_key(selection.names[i]));
    if (node == graph.nodes.end()) continue;
    const std::string* path = text_member(node->second.metadata, "path");
    if (path == nullptr) continue;
    const std::string folder = path_folder(*path);
    if (folder.empty()) continue;
    const std::vector<std::string> chain = folder_chain(folder, best_root(roots, folder));
    // Pairs each folder with the next in the chain, so a chain of n folders gives n - 1 links and
    // a single folder none.
    for (std::size_t step = 0; step + 1 < chain.size(); ++step) {
      auto [child, child_key] = add_folder(chain[step]);
      auto [parent, parent_key] = add_folder(chain[step + 1]);
      // Documents in the same tree share ancestors, so the same child and parent come up
      // repeatedly and must give only one link.
      if (linked.emplace(std::move(child_key), std::move(parent_key)).second) {
        selection.links.emplace_back(std::move(child), std::move(parent));
      }
    }
  }
}

// Compares exact names, not keys. Run it after the last removal from names, since it looks only at
// the stars present at that moment.
void drop_links_without_stars(StarSelection& selection) {
  const std::unordered_set<std::string> stars(selection.names.begin(), selection.names.end());
  std::erase_if(selection.links,
                [&](const auto& link) { return !stars.contains(link.first) || !stars.contains(link.second); });
}

namespace {

const char* tension_colour(std::string_view kind) {
  if (kind == "supports") return "rgba(108,190,120,0.9)";
  if (kind == "questions") return "rgba(176,138,232,0.9)";
  if (kind == "supersedes") return "rgba(235,158,66,0.9)";
  // Used for "contradicts" and for any kind without a colour above.
  return "rgba(228,90,90,0.9)";
}

bool names_tension(const Json& item, const char* member) {
  const std::string* text = text_member(item, member);
  return text != nullptr && text->starts_with("tension_");
}

}  // namespace

// Replaces tension nodes by coloured links between the two documents they name, changing
// graph_data in place. The new links are collected first, while the star list is intact, and the
// old nodes and links are filtered afterwards.
void tension_links(const Graph& graph, Json& graph_data) {
  std::unordered_set<std::string> drawn;
  // The contains test matters because operator[] would add a null "nodes" member to an object
  // without one.
  Json* nodes = graph_data.is_object() && graph_data.contains("nodes") ? &graph_data["nodes"] : nullptr;
  if (nodes != nullptr && nodes->is_array()) {
    for (const Json& node : *nodes) {
      if (const std::string* id = text_member(node, "id")) drawn.insert(*id);
    }
  }
  std::unordered_map<std::string, std::string> document_by_path;
  for_each_prefixed(graph, "doc_", [&](const std::string&, const Node& node) {
    // If two documents have the same path, the later in key order is used.
    if (const std::string* path = text_member(node.metadata, "path")) document_by_path[*path] = node.name;
  });

  Json made = Json::array();
  for_each_prefixed(graph, "tension_", [&](const std::string&, const Node& node) {
    const Json& meta = node.metadata;
    // A tension without a text status is treated as unresolved and drawn; any other status text
    // ends it here.
    if (const std::string* status = text_member(meta, "status"); status != nullptr && *status != "unresolved") return;
    const std::string* a = text_member(meta, "a");
    const std::string* b = text_member(meta, "b");
    if (a == nullptr || b == nullptr) return;
    const auto source = document_by_path.find(*a);
    const auto target = document_by_path.find(*b);
    if (source == document_by_path.end() || target == document_by_path.end()) return;
    // Both documents must be stars on this map, or the link would lead to nothing.
    if (!drawn.contains(source->second) || !drawn.contains(target->second)) return;
    const std::string* kind_text = text_member(meta, "kind");
    const std::string kind = kind_text != nullptr ? *kind_text : "contradicts";
    made.push_back({{"color", tension_colour(kind)},
                    {"kind", kind},
                    {"source", source->second},
                    {"target", target->second},
                    {"tension", true}});
  });

  if (nodes != nullptr && nodes->is_array()) {
    Json kept = Json::array();
    for (Json& node : *nodes) {
      // Survivors are moved into a new array in their old order. The ids needed above were copied
      // beforehand, so the move does not affect them.
      if (!names_tension(node, "id")) kept.push_back(std::move(node));
    }
    *nodes = std::move(kept);
  }
  // Without a links array the new links are discarded, though the tension nodes are already gone.
  if (!graph_data.is_object() || !graph_data.contains("links") || !graph_data["links"].is_array()) return;
  Json& links = graph_data["links"];
  Json kept = Json::array();
  for (Json& link : links) {
    // Links touching a tension node go with it, as that end is no longer drawn.
    if (!names_tension(link, "source") && !names_tension(link, "target")) kept.push_back(std::move(link));
  }
  for (Json& link : made) kept.push_back(std::move(link));
  links = std::move(kept);
}

}  // namespace zeph
