/*
 * Builds a small graph with linked and unlinked nodes, prunes it and compares the keys that
 * remain, then prunes again to show that a second pass removes nothing.
 */
#include "ingest/prune.h"

#include <gtest/gtest.h>

#include "runel/statement.h"

namespace zeph {
namespace {

TEST(ZephPrune, RemovesOnlyUnreferencedPrunableNodes) {
  Graph graph;
  // One edge end is enough to keep a node: tag_used is only a target, heading_src only a source,
  // and folder_self is held by its own loop.
  apply_statements(graph,
                   "[doc_a] -> [tag_used] ::mod(action=\"tagged\")\n"
                   "[heading_src] -> [doc_a] ::mod(action=\"x\")\n"
                   "[folder_self] -> [folder_self] ::mod(action=\"x\")",
                   1.0);
  // TAG_upper and cat-dash go as well, so the prefix is tested on the normalized key.
  for (const char* bare : {"tag_unused", "TAG_upper", "cat-dash", "linktarget_", "heading_", "folder_x", "doc_alone",
                           "root_alone", "tension_alone", "tagx", "library_x"})
    ensure_node(graph, bare);
  prune_orphans(graph);
  std::vector<std::string> kept;
  for (const auto& [key, node] : graph.nodes) kept.push_back(key);
  EXPECT_EQ(kept, (std::vector<std::string>{"doc_a", "doc_alone", "folder_self", "heading_src", "library_x",
                                            "root_alone", "tag_used", "tagx", "tension_alone"}));
  const Graph once = graph;
  prune_orphans(graph);
  EXPECT_EQ(graph.nodes.size(), once.nodes.size());
}

}  // namespace
}  // namespace zeph
